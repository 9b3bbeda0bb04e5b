/*
 * Shows the extraction window and runs the Qt event loop until it quits.
 */
#include <QApplication>

#include "ExtracterMain.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TExtracterFrm ExtracterFrm;
  ExtracterFrm.show();
  return application.exec();
}
