// Start-up and exit of the window program.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace haoduan {

class MainWindow;

// Runs the program: answers --help and --version without opening a window;
// otherwise sets up Qt (its own texts in Chinese), creates the empty
// SegmentList, the window (which fills its lists), shows it centred and runs
// the event loop until the window is closed. Then the program's one exit
// sequence runs (app/window_program.h): a generation still writing stops at
// its next block boundary (waited for up to 3 s, so its file keeps whole
// blocks); harvests and open message boxes end with the process, exit code 0.
[[noreturn]] void runApplication(int argc, char** argv);

// The same from an existing QApplication; ready (for tests) runs once the
// window is shown, on the window thread.
[[noreturn]] void runMainWindow(const std::function<void(MainWindow&)>& ready = {});

// --help and --version (args without the program name): writes the answer to
// out and gives the exit code, or -1 when neither was asked for and the
// window should open. Needs no display.
int answerInfoOption(const std::vector<std::string>& args, std::ostream& out);

// Installs Qt's Chinese translations for its own texts (the folder chooser,
// the message boxes' button), since every text of this program is Chinese.
// False when they are not installed; Qt then stays English.
bool installQtChineseTranslations();

}  // namespace haoduan
