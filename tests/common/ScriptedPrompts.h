// A TUserPrompts double: records every message box and dialog, answers from
// queues the test fills, and installs itself for its lifetime.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UserPrompts.h"

class TScriptedPrompts : public glimora::TUserPrompts {
public:
    struct TShown {
        std::string Text;
        std::string Caption;
        glimora::TPromptButtons Buttons;
        glimora::TPromptIcon Icon;
    };

    TScriptedPrompts() { glimora::SetUserPrompts(this); }
    ~TScriptedPrompts() override { glimora::SetUserPrompts(nullptr); }
    TScriptedPrompts(const TScriptedPrompts&) = delete;
    TScriptedPrompts& operator=(const TScriptedPrompts&) = delete;

    // What each message box answers, in turn; an empty queue answers as the
    // silent default does.
    std::deque<glimora::TPromptAnswer> Answers;
    // Each file dialog takes the next entry; std::nullopt cancels it.
    std::deque<std::optional<std::vector<std::string>>> FileAnswers;
    // The type each save dialog's user picks (1-based), in turn; an empty
    // queue leaves the one the dialog offered.
    std::deque<int32_t> FilterAnswers;
    std::deque<std::optional<glimora::TPromptColor>> ColorAnswers;
    std::deque<std::optional<std::string>> InputAnswers;

    std::vector<TShown> Shown;
    std::vector<glimora::TFileDialogOptions> FileDialogs;
    // Each colour dialog's starting colour and custom colours.
    std::vector<std::pair<glimora::TPromptColor, glimora::TCustomColors>> ColorDialogs;

    glimora::TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption,
                                      glimora::TPromptButtons Buttons, glimora::TPromptIcon Icon) override
    {
        Shown.push_back({Text, Caption, Buttons, Icon});
        if (Answers.empty())
            return TUserPrompts::MessageBox(Text, Caption, Buttons, Icon);
        glimora::TPromptAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }

    bool OpenFiles(glimora::TFileDialogOptions& Options, bool, std::vector<std::string>& Files) override
    {
        auto answer = NextFiles(Options);
        if (!answer)
            return false;
        Files = *answer;
        return true;
    }

    bool SaveFileDialog(glimora::TFileDialogOptions& Options, std::string& FileName) override
    {
        if (!FilterAnswers.empty()) {
            Options.FilterIndex = FilterAnswers.front();
            FilterAnswers.pop_front();
        }
        auto answer = NextFiles(Options);
        if (!answer || answer->empty())
            return false;
        FileName = answer->front();
        return true;
    }

    bool PickColor(glimora::TPromptColor& Color, glimora::TCustomColors& CustomColors) override
    {
        ColorDialogs.push_back({Color, CustomColors});
        auto answer = Next(ColorAnswers);
        if (!answer)
            return false;
        Color = *answer;
        return true;
    }

    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override
    {
        Shown.push_back({Prompt, Caption, glimora::TPromptButtons::OkCancel, glimora::TPromptIcon::None});
        auto answer = Next(InputAnswers);
        if (!answer)
            return false;
        Value = *answer;
        return true;
    }

    // The texts shown, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const TShown& s : Shown)
            t.push_back(s.Text);
        return t;
    }

private:
    template <class T>
    static std::optional<T> Next(std::deque<std::optional<T>>& Queue)
    {
        if (Queue.empty())
            return std::nullopt;
        std::optional<T> v = Queue.front();
        Queue.pop_front();
        return v;
    }

    std::optional<std::vector<std::string>> NextFiles(const glimora::TFileDialogOptions& Options)
    {
        FileDialogs.push_back(Options);
        return Next(FileAnswers);
    }
};
