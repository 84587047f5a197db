// Linked into every test program: what the panels remember goes to a temporary file that
// goes with the program, never to the user's settings, and each run starts with none. The
// file dialogs' first folder is a temporary one too, so that no test makes ~/Documents.
#include "widgets/prompt.h"
#include "widgets/settings.h"

#include <QDir>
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
        const QString documents = dir.isValid() ? dir.filePath(QStringLiteral("Documents"))
                                                : QStringLiteral("/nonexistent/Documents");
        QDir().mkpath(documents);
        vlm::setDocumentsFolder(documents);
    }
};
const TempSettings tempSettings;
}  // namespace
