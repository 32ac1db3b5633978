// The desktop's seams beside the core's: each registers and the guard puts it back.
#include "browser.h"
#include "browser_seam.h"
#include "frmcolumn.h"
#include "message_box.h"
#include "message_box_seam.h"
#include "opensave.h"
#include "opensave_seam.h"
#include "seam_cases.h"
#include "taskbar_seam.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Starts from the core's list of seam cases, appends the desktop's and has ExpectEverySeamPutBack
// judge them together. A case is a name, a step that leaves the seam changed and, where there is
// something to look at, a check that is true once the change is gone. The steps are only stored
// here, not run.
TEST(SeamsTest, EveryDesktopSeamRegistersAndIsPutBack) {
    std::vector<SeamCase> cases = CoreSeamCases();
    cases.push_back(
        {"message_box",
         [] {
             message_box_seam::Install();
             // Showing a box puts an entry in the record, so the check that it is empty afterwards
             // has something to catch.
             ShowMessage(QStringLiteral("x"));
         },
         [] { return !message_box_seam::IsInstalled() && message_box_seam::Shown().empty(); }});
    cases.push_back({"file_chooser",
                     [] {
                         file_dialog_seam::Install();
                         file_dialog_seam::EnqueueCancel();
                     },
                     [] { return file_dialog_seam::Requests().empty(); }});
    // No seam is installed here: the remembered folder itself is what must not leak into later
    // tests, and the case has no check of its own.
    cases.push_back({"file_chooser.last_folder",
                     [] { RememberChosenFile(QStringLiteral("/nowhere/a.txt")); },
                     {}});
    cases.push_back({"browser",
                     [] {
                         browser_seam::Install();
                         OpenInBrowser(QStringLiteral("http://127.0.0.1:1/"));
                     },
                     [] { return browser_seam::Opened().empty(); }});
    cases.push_back({"column_dialog",
                     [] {
                         column_dialog_seam::Install();
                         column_dialog_seam::Enqueue(1);
                     },
                     [] { return column_dialog_seam::Requests().empty(); }});
    cases.push_back(
        {"taskbar", [] { taskbar_seam::SetRecorder([](const QString&, bool) {}); }, {}});
    ExpectEverySeamPutBack(cases);
}

} // namespace
