// Linked into every test program: vlmctl and vlmsim started by a test take their language
// from the locale, so it is pinned to one whose messages are Chinese, whatever the
// developer's is. A test that wants English passes --lang en or its own environment.
#include <QByteArray>

namespace {
struct ChineseLocale
{
    ChineseLocale() { qputenv("LC_ALL", QByteArray("C.UTF-8")); }
};
const ChineseLocale chineseLocale;
}  // namespace
