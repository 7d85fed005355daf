// haoduan-gui.exe: the window program for Windows.
#include <windows.h>

#include "win32/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return haoduan::win32::runApplication();
}
