#include "gui/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/window_program.h"
#include "gui/default_folder.h"
#include "gui/main_window.h"
#include "gui/qt_controls.h"
#include "gui/window_dispatcher.h"
#include "haoduan/version.h"

namespace haoduan {

int answerInfoOption(const std::vector<std::string>& args, std::ostream& out) {
  for (const std::string& a : args) {
    if (a == "--version") {
      out << "haoduan-gui " << kVersion << "\n";
      return 0;
    }
    if (a == "-h" || a == "--help") {
      out << "打开号码生成窗口：选择省份和城市，获取号码段，生成号码文件。\n"
             "用法: haoduan-gui [选项]\n"
             "\n"
             "选项:\n"
             "  -h, --help     显示帮助后退出\n"
             "      --version  显示版本后退出\n"
             "\n"
             "没有选择保存路径时，号码文件写在程序所在的文件夹。\n"
             "程序安装在系统中（或所在文件夹不可写）时，写在用户的文档文件夹；\n"
             "没有文档文件夹时，写在主文件夹。\n"
             "\n"
             "同样的功能也可在终端中使用：haoduan --help。\n";
      return 0;
    }
  }
  return -1;
}

namespace {

// The few texts of Qt's folder chooser that its Chinese catalogue lacks
// (the file type column). Installed first, so a catalogue that has them wins.
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    if (qstrcmp(source, "Folder") == 0) return QStringLiteral("文件夹");
    if (qstrcmp(source, "File") == 0) return QStringLiteral("文件");
    if (qstrcmp(source, "Drive") == 0) return QStringLiteral("驱动器");
    return {};
  }
};

// While the platform starts: Qt ends the program with an English message
// and an abort when there is no display to connect to. Say it in one line
// the user can read and end with exit code 1 instead.
void noDisplayIsAnError(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type != QtFatalMsg) return;  // Qt's own notes about the display are not for the user
  std::fputs(
      "haoduan-gui: 没有可用的图形显示（DISPLAY 或 WAYLAND_DISPLAY 未设置或无法连接），"
      "无法打开窗口；命令行工具 haoduan 不需要显示。\n",
      stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

bool installQtChineseTranslations() {
  QCoreApplication::installTranslator(new MissingQtTexts(qApp));
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void runApplication(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  const int infoExit = answerInfoOption(std::vector<std::string>(argv + 1, argv + argc), std::cout);
  if (infoExit >= 0) {
    std::cout.flush();
    std::exit(infoExit);
  }
  const QtMessageHandler previous = qInstallMessageHandler(noDisplayIsAnError);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
  QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kAppId)));
  installQtChineseTranslations();
  runMainWindow();
}

namespace {

// The window's choices in the user's settings (~/.config/haoduan/haoduan-gui.conf).
class SettingsChoiceStore : public ChoiceStore {
 public:
  SettingsChoiceStore() : settings_(QStringLiteral("haoduan"), QStringLiteral("haoduan-gui")) {}
  std::string get(const char* key) override {
    return settings_.value(QString::fromLatin1(key)).toString().toStdString();
  }
  void set(const char* key, const std::string& utf8) override {
    settings_.setValue(QString::fromLatin1(key), QString::fromStdString(utf8));
    settings_.sync();
  }

 private:
  QSettings settings_;
};

// The Qt window's steps of the window program.
class QtWindowProgram : public WindowProgramHost {
 public:
  explicit QtWindowProgram(const std::function<void(MainWindow&)>& ready) : ready_(ready) {}

  bool openWindow(SharedState& state) override {
    auto* window = new MainWindow(state);
    window->rememberChoicesIn(std::make_unique<SettingsChoiceStore>());
    // Closing the main window ends the program, even while message boxes of
    // jobs are still open (they are windows of their own).
    QObject::connect(window, &MainWindow::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->showCentred();
    if (ready_) ready_(*window);
    return true;
  }
  void runEventLoop() override { QApplication::exec(); }
  void releaseJobs() override { WindowDispatcher::instance().stop(); }

 private:
  const std::function<void(MainWindow&)>& ready_;
};

}  // namespace

void runMainWindow(const std::function<void(MainWindow&)>& ready) {
  QtWindowProgram program(ready);
  runWindowProgram(program, currentDefaultFolderPlaces());
}

}  // namespace haoduan
