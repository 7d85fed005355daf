// haoduan-gui: the window program.
#include "app/gui/application.h"

int main(int argc, char** argv) {
  haoduan::runApplication(argc, argv);
}
