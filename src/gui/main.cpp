// haoduan-gui: the window program.
#include "gui/application.h"

int main(int argc, char** argv) {
  haoduan::runApplication(argc, argv);
}
