/*
 * Makes chosen labels give their own text as their accessible name. ReadAsItsText marks a label
 * with a dynamic property and, on its first call, installs a factory that answers for marked
 * labels with a CaptionLabel and leaves other objects to Qt.
 */
#include "accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace varnel {

namespace {
const char* const kReadAsItsText = "varnelReadAsItsText";

class CaptionLabel : public QAccessibleWidget {
public:
    explicit CaptionLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override {
        // Returned even when empty, so the base class does not look for another name.
        if (kind == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* CaptionLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kReadAsItsText).toBool())
        return new CaptionLabel(label);
    return nullptr;
}
} // namespace

void ReadAsItsText(QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(&CaptionLabelFactory);
        return true;
    }();
    (void)installed;
    // Qt keeps the interface it has made for an object, so a label must be marked before a screen
    // reader first asks for it.
    label->setProperty(kReadAsItsText, true);
}

} // namespace varnel
