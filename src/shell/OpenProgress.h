// The line a long open of a show shows while its file is read.
#pragma once

#include <QElapsedTimer>
#include <memory>
#include <string>

#include "data/frames/FrameDataUnit.h"

class QProgressDialog;
class QWidget;

namespace glimora {

// While it lives, a read of a show's frames on the window thread shows,
// once it has taken longer than a moment, a line over Owner that says how
// far it is, with Cancel: Cancel, Esc or closing the line stops the read
// (ELoadStopped), which then leaves the show as it was; so does a termination
// request the run meets while the line is up. A quick read shows
// nothing. The line stays up until it is let go, through the putting in
// place that follows the read.
class TOpenProgress {
public:
    TOpenProgress(QWidget* Owner, const std::string& FileName);
    ~TOpenProgress();
    TOpenProgress(const TOpenProgress&) = delete;
    TOpenProgress& operator=(const TOpenProgress&) = delete;

    // The read is done and the show is put in place, which cannot stop
    // half-way: a line that shows says so and no longer offers Cancel.
    void Placing();

    // How long a read goes unseen.
    static constexpr int QuietMs = 250;

private:
    void Step(int64_t Done, int64_t Total);

    std::unique_ptr<QProgressDialog> FLine;
    QElapsedTimer FSince;
    qint64 FLastEvents = 0;
    std::string FFileName;
    bool FPlacing = false;
    TLoadProgressScope FScope;
};

}  // namespace glimora
