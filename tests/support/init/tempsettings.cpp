// Linked into every test program: what the panels remember goes to a temporary file that
// goes with the program, never to the user's settings, and each run starts with none.
#include "panels/panelsettings.h"

#include <QTemporaryDir>

namespace {
struct TempSettings
{
    QTemporaryDir dir;
    TempSettings()
    {
        // Without a temporary folder, a path nothing can be written to rather than the real one.
        vlm::setSettingsFile(dir.isValid() ? dir.filePath(QStringLiteral("settings.ini"))
                                           : QStringLiteral("/nonexistent/vlm-test-settings.ini"));
    }
};
const TempSettings tempSettings;
}  // namespace
