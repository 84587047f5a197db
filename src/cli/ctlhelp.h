#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace vlm::ctl {

// vlmctl's usage: a model's verbs and defaults when one of `words` names a model, else
// the general text with every model.
QString helpText(const QStringList &words);

// "1200, 2400, 9600": rates as the help and the refusals list them.
QString joinRates(const QList<int> &rates);

}  // namespace vlm::ctl
