#pragma once
#include <QStringList>

namespace vlm::ctl {

// Exit codes of vlmctl.
enum Exit { Good = 0, ExchangeFailed = 1, Refused = 2, PortFailed = 3 };

// Runs one vlmctl command line (arguments()[0] is the program name).
int run(const QStringList &args);
// Parses and checks a command line as run() does, opening no port and printing nothing:
// the refusal run() would give, or empty when it would go on.
QString check(const QStringList &args);

}  // namespace vlm::ctl
