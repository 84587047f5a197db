// The command line: the panels' device operations for scripts and batch commissioning.
#include "cli/ctl.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return vlm::ctl::run(QCoreApplication::arguments());
}
