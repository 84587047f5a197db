#pragma once
#include <QList>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace vlm {

// One entry of the device menu: its drop-down, caption, command id and how to build its
// panel (empty while the model's panel is not built yet: the entry is shown disabled).
struct PanelEntry
{
    QString dropDown;
    QString caption;
    int commandId;
    std::function<QDialog *(QWidget *owner)> create;
};

// The eighteen device entries in menu order; the "帮助" drop-down is the main window's own.
// Declared here for the main window, defined beside the panels it builds, so that the
// window's code needs no panel's header.
const QList<PanelEntry> &panelEntries();

// A model's entry caption, "【KX310】" (its brackets follow the language).
QString entryCaption(const QString &model);

}  // namespace vlm
