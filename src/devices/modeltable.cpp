#include "devices/modeltable.h"

#include "devices/kx310.h"
#include "devices/kx315.h"
#include "devices/kx360.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/nv27.h"

namespace vlm {

const VerbSpec *ModelEntry::verb(const QString &name) const
{
    for (const VerbSpec &v : verbs)
        if (v.name == name)
            return &v;
    return nullptr;
}

const QList<const ModelEntry *> &models()
{
    static const QList<const ModelEntry *> all{&kx310::model(kx310::Variant::Plain), &kx310::model(kx310::Variant::V63),
                                               &kx360::model(), &nv27::model(), &kx315::model(), &mz21::model(),
                                               &mz44::model()};
    return all;
}

const ModelEntry *findModel(const QString &word)
{
    for (const ModelEntry *m : models())
        if (m->word.compare(word, Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

}  // namespace vlm
