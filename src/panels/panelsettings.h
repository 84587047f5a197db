#pragma once
#include "widgets/settings.h"

#include <QString>

class QWidget;

namespace vlm {

// A window's position, kept under `group`.
void rememberPosition(const QString &group, const QWidget *window);
void restorePosition(const QString &group, QWidget *window);

}  // namespace vlm
