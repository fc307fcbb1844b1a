/*
 * Holds the SD output dialog's rules without widgets: FControls mirrors each control, and static
 * functions map typed keys, gamma values and pin texts. Output checks the chip, the folder and the
 * pin text before the save dialog, then Write picks WriteSimple or WriteEditor by FSimpleMode.
 * WriteEditor applies the pin text and settings to the layout editor's wiring model around the
 * writer call. Every writer call goes through the replaceable Writer, which defaults to
 * CallWriters. The outcome is folded into a TChipOutputResult, and prompts tell the user of
 * success or of a failed check.
 */
#include "layout/sd_output/ChipOutputModel.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <string_view>

#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "wiring/ChipTableUnit.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// Translates in the dialog's context, so the model's texts use the dialog's translations.
std::string Tr(const char* Text) { return QCoreApplication::translate("glimora::TChipOutputFrm", Text).toStdString(); }

// The colour orders of the drop-down list, one per item.
constexpr int32_t ListedOrders = 6;

// Characters, not bytes: a pasted text may hold more than ASCII.
size_t CharCount(std::string_view Text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for example "RGB" counts
    // 3 and a two-byte character counts 1.
    size_t n = 0;
    for (char c : Text)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

// The pin map the wiring model would build from Text; false where it would
// refuse the text, so a bad text is caught before the model changes.
bool PinTextParses(const std::string& Text)
{
    // These three pass without going through ParsePinText.
    if (Text.empty() || Text == "W1" || Text == "Y1")
        return true;
    try {
        // Only EConvertError counts as a refusal; any other exception leaves this function.
        TLEDControlHelper::ParsePinText(Text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

}  // namespace

TChipOutputModel::TChipOutputModel(TLineModel& Line) : FLine(Line)
{
    // By default every writer call goes to this model's own CallWriters.
    Writer = [this](const TSDOutputCall& Call) { return CallWriters(Call); };
}

// ------------------------------------------------------------ pure rules

std::string TChipOutputModel::GetDesktopFolder()
{
    // Empty when Qt cannot determine the desktop location.
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

char16_t TChipOutputModel::PinKey(char16_t Key)
{
    // Lower-case channel letters are raised, for example 'g' - 'a' + 'A' gives 'G'.
    switch (Key) {
    case u'b': case u'g': case u'm': case u'r': case u'w': case u'y':
        return char16_t(Key - u'a' + u'A');
    case u'B': case u'G': case u'M': case u'R': case u'W': case u'Y':
    case 8:     // backspace
    case 3:     // Ctrl+C
    case 22:    // Ctrl+V
    case 24:    // Ctrl+X
        return Key;
    case u' ':
        return u'X';
    default:
        // Digits pass; every other character, other letters and control codes included, gives 0
        // and is dropped.
        return Key >= u'0' && Key <= u'9' ? Key : 0;
    }
}

// Tenths to one decimal: 10 gives "1.0", 39 gives "3.9".
std::string TChipOutputModel::GammaText(int32_t Value) { return Format("%.1f", {Value / 10.0}); }

std::string TChipOutputModel::PinTextFor(const std::string& ModelPinText, int32_t ModelOrder,
                                         const std::string& GeneratorText)
{
    // A pin text the model already holds wins over anything derived.
    if (!ModelPinText.empty())
        return ModelPinText;
    // An empty generator text always yields this name, while a differing two-character text such
    // as "W1" always wins over it.
    const std::string name = TLEDControlHelper::ChannelOrderName(ModelOrder);
    // The generator's text knows the white and yellow channels of the show's
    // layers, which the three-channel name cannot say.
    if (GeneratorText != name &&
        (GeneratorText.size() > name.size() || GeneratorText.size() == 2 || GeneratorText.size() == 4))
        return GeneratorText;
    return name;
}

TPinResolution TChipOutputModel::ResolvePinText(const std::string& T, bool Enabled, const std::string& ModelPinText,
                                                int32_t ModelOrder)
{
    TPinResolution r;
    const int32_t known = TLEDControlHelper::ChannelOrderIndex(T);
    // Before the settings: for an enabled edit whose text differs from the model's, a ModelOrder
    // below -1 clears the pin text. Otherwise a known order name becomes the colour order and
    // clears the pin text, and an unknown text becomes the pin text.
    if (Enabled && T != ModelPinText) {
        if (ModelOrder < -1) {
            r.PinTextBefore = std::string();
        } else {
            r.ColorOrder = known;
            r.PinTextBefore = known >= 0 ? std::string() : T;
        }
    }
    // After the settings: a disabled edit clears the pin text, and an unknown text sets it again.
    // An empty text, or a known name in an enabled edit, leaves it alone.
    if (!T.empty()) {
        if (!Enabled)
            r.PinTextAfter = std::string();
        else if (known < 0)
            r.PinTextAfter = T;
    }
    return r;
}

uint32_t TChipOutputModel::PackGamma(int32_t Value, int32_t Low, int32_t High)
{
    // Value in bits 0-7, Low in 8-15, High in 16-23; for example 10, 0 and 255 give 0xFF000A.
    return uint32_t(Value & 0xFF) | uint32_t(Low & 0xFF) << 8 | uint32_t(High & 0xFF) << 16;
}

// ---------------------------------------------------------- the controls

bool TChipOutputModel::SetSimpleMode(bool Value)
{
    // The visibility flags change only on a real switch: cbb2 shows in simple mode, Edit1 with
    // lbl3 in the editor mode.
    const bool changed = Value != FSimpleMode;
    if (changed) {
        FSimpleMode = Value;
        FControls.cbb2Visible = Value;
        FControls.Edit1Visible = !Value;
    }
    // In the editor mode every call refreshes Edit1, even without a switch; an empty result keeps
    // what was typed.
    if (!FSimpleMode) {
        TLEDControlHelper& m = LayoutModel();
        const std::string text =
            PinTextFor(m.FPinText, m.FChannelOrderIndex, FHost != nullptr ? FHost->ChannelOrderText() : std::string());
        if (!text.empty())
            FControls.Edit1 = text;
    }
    return changed;
}

bool TChipOutputModel::SetLanguage(int32_t LanguageId)
{
    // Same language: the menu is kept, and the false return tells the dialog not to refill pm1.
    if (LanguageId == FLanguageId)
        return false;
    FLanguageId = LanguageId;
    BuildChipMenu(LanguageId);
    return true;
}

void TChipOutputModel::BuildChipMenu(int32_t LanguageId) { BuildChipMenuFrom(ChipMenuFileName(LanguageId)); }

void TChipOutputModel::BuildChipMenuFrom(const std::string& FileName) { FChipMenu = ReadChipMenu(FileName); }

void TChipOutputModel::UpdateFromModel()
{
    TChipOutputControls& c = FControls;
    // Every control is enabled first and the model's states disable them again; in simple mode
    // only the chip name is taken.
    c.edt1Enabled = c.cbb2Enabled = c.Edit1Enabled = true;
    if (FSimpleMode) {
        if (FSimpleModel != nullptr)
            c.edt1 = FSimpleModel->ChipName();
        return;
    }
    TLEDControlHelper& m = LayoutModel();
    // A state of 1 disables cbb2 and Edit1, any other non-zero state only Edit1, and 0 leaves both
    // enabled.
    const int32_t s = m.PortOrderState();
    if (s == 1)
        c.cbb2Enabled = false;
    if (s != 0)
        c.Edit1Enabled = false;
    // Locked under the same condition in which WriteEditor keeps the chips as they are.
    if (m.FChipsFromEditor && m.ChipState() == 2)
        c.edt1Enabled = false;
    if (s == 0) {
        // With state 0, cbb2 shows only when the model has a colour-order index of 0 or more.
        c.cbb2Visible = m.FChannelOrderIndex >= 0;
        // Orders past the six of the list (the white and yellow ones) have no item to select.
        if (m.FChannelOrderIndex >= 0 && m.FChannelOrderIndex < ListedOrders)
            c.cbb2 = m.FChannelOrderIndex;
    } else {
        c.cbb2Visible = true;
    }
    c.edt1 = m.ChipName();
}

void TChipOutputModel::cbb2Change(int32_t Index)
{
    FControls.cbb2 = Index;
    if (FSimpleMode)
        return;
    // Edit1 follows the list only when it is empty or six characters long; a longer typed text is
    // left alone.
    const size_t n = CharCount(FControls.Edit1);
    if (n == 0 || n == 6)
        FControls.Edit1 = TLEDControlHelper::ChannelOrderName(Index);
}

// ------------------------------------------------------------- output

TChipOutputResult TChipOutputModel::Output()
{
    TUserPrompts& prompts = UserPrompts();
    // An empty chip type stops the output before any other check.
    if (FControls.edt1.empty()) {
        prompts.Show(LangStr(SDontSelectChipType), LangStr(SInfo), TPromptIcon::Information);
        return TChipOutputResult::NoChip;
    }
    // Both checks come before the file dialog, so nobody picks a file in vain.
    std::string fileName, error;
    // With no chosen file yet this call only checks the folder text in edt2.
    if (!ComposeSDFileName(std::string(), FControls.edt2, fileName, error)) {
        prompts.Show(error, LangStr(SWarning), TPromptIcon::Warning);
        return TChipOutputResult::BadFolder;
    }
    if (!FSimpleMode) {
        TLEDControlHelper& m = LayoutModel();
        // Resolved as WriteEditor will resolve it, so a text the wiring model would refuse is
        // reported before the model changes; an unset text counts as empty and passes.
        const TPinResolution r = ResolvePinText(FControls.Edit1, FControls.Edit1Enabled, m.FPinText, m.FChannelOrderIndex);
        if (!PinTextParses(r.PinTextBefore.value_or("")) || !PinTextParses(r.PinTextAfter.value_or(""))) {
            prompts.Show(Tr("脚位调整的格式不正确"), LangStr(SWarning), TPromptIcon::Warning);
            return TChipOutputResult::BadPinText;
        }
    }

    TFileDialogOptions o;
    o.Filter = FileFilter();
    o.DefaultExt = "dat";
    o.InitialDir = GetDesktopFolder();
    o.FileName = DefaultFileName;
    // The card's files go into a folder beside the chosen name, under names
    // of their own; the chosen file itself is never written.
    o.AskReplace = false;
    std::string chosen;
    if (!prompts.SaveFile(o, chosen))
        return TChipOutputResult::Cancelled;
    // Composed again with the chosen name; the result is the path handed to the writers.
    ComposeSDFileName(chosen, FControls.edt2, fileName, error);
    return Write(fileName);
}

TChipOutputResult TChipOutputModel::Write(const std::string& FileName)
{
    TUserPrompts& prompts = UserPrompts();
    // Set before either writer runs, in simple mode too.
    ActivePinSets = &LayoutModel().FPinSets;
    TSDResult result = TSDResult::Failed;
    try {
        // If an exception escapes, result stays Failed, which returns NotWritten and keeps the
        // dialog open.
        result = FSimpleMode ? WriteSimple(FileName) : WriteEditor(FileName);
    } catch (const Exception& e) {
        // The writers show their own failures; this is one from the settings.
        prompts.Show(ExceptionText(e), LangStr(SError), TPromptIcon::Error);
    }
    if (result == TSDResult::Declined)
        return TChipOutputResult::Declined;
    if (result != TSDResult::Written)
        return TChipOutputResult::NotWritten;
    prompts.Show(LangStr(SSDSaveOK), LangStr(SInfo), TPromptIcon::Information);
    return TChipOutputResult::Written;
}

TSDResult TChipOutputModel::CallWriters(const TSDOutputCall& Call)
{
    TSDOutputEnv env;
    env.OnBusy = OnBusy;
    // The simple writer gets the model, the layer and the file with an empty TIntegerArray; the
    // rest of Call is left out.
    if (Call.Simple)
        return WriteSDDataSimple(FLine, *Call.Model, *Call.Layer, Call.FileName, TIntegerArray(), env);
    return WriteSDData(FLine, *Call.Model, Call.FileName, Call.EncryptConfig, Call.Compress, Call.Rova25Head,
                       Call.FadeFrames, Call.StartBrightness, Call.Gamma, env);
}

TSDResult TChipOutputModel::WriteSimple(const std::string& FileName)
{
    // Refused without touching the model when the simple source was never set or Writer is empty.
    if (FSimpleModel == nullptr || FSimpleLayer == nullptr || !Writer)
        return TSDResult::Refused;
    // The settings go onto the simple model before the call, which carries only the model, the
    // layer and the file.
    FSimpleModel->ApplyOutputSettings(FControls.chk1, FControls.cbb2, FControls.fltchckbx1, ChipKeyOf(FControls.edt1));
    TSDOutputCall call;
    call.Simple = true;
    call.Model = FSimpleModel;
    call.Layer = FSimpleLayer;
    call.FileName = FileName;
    return Writer(call);
}

TSDResult TChipOutputModel::WriteEditor(const std::string& FileName)
{
    TLEDControlHelper& m = LayoutModel();
    const TPinResolution r = ResolvePinText(FControls.Edit1, FControls.Edit1Enabled, m.FPinText, m.FChannelOrderIndex);
    int64_t key = ChipKeyOf(FControls.edt1);
    // Chips picked per controller in the tree stay as they are.
    if (m.FChipsFromEditor && m.ChipState() == 2)
        key = -1;
    // PinTextBefore goes in before the settings are applied; PinTextAfter is cleared and set anew
    // afterwards, so the pin map is rebuilt after them.
    if (r.PinTextBefore)
        m.SetPinText(*r.PinTextBefore);
    m.ApplyOutputSettings(FControls.chk1, r.ColorOrder, FControls.fltchckbx1, key);
    if (r.PinTextAfter) {
        m.SetPinText(std::string());
        m.SetPinText(*r.PinTextAfter);
    }

    TSDOutputCall call;
    call.Model = &m;
    call.FileName = FileName;
    call.EncryptConfig = FControls.Savecfg;
    call.Compress = FControls.fltchckbx2;
    call.Rova25Head = WritesRova25Head(m);
    call.FadeFrames = FControls.se1;
    call.StartBrightness = FControls.se2;
    call.Gamma = PackGamma(FControls.se11, FControls.se12, FControls.se13);
    // An empty Writer refuses instead of writing, after the model has already been changed.
    const TSDResult result = Writer ? Writer(call) : TSDResult::Refused;
    // The tree is refreshed whatever the result, since the wiring model was changed above.
    FLine.RefreshTree();
    return result;
}

}  // namespace glimora
