/*
 * Builds a modal form on the stack, runs it and turns the typed text into numbers. One parser
 * decides both whether OK is enabled and what is returned, so the two cannot disagree. The fields
 * belong to the dialog and are read before it goes out of scope.
 */
#include "viewer/window/reference_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace tally {

std::optional<ReferenceChoice> AskForReference(QWidget* parent, const ReferenceChoice& current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Reference position"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(new QLabel(QStringLiteral("The surveyed antenna position, in the file's units\n"
                                           "(full stop as decimal separator)."),
                            &dialog));
    const std::array<double, 3> values{current.position.X, current.position.Y, current.position.H};
    const char* const names[3] = {"X", "Y", "H"};
    std::array<QLineEdit*, 3> edits{};
    for (int i = 0; i < 3; ++i) {
        edits[i] = new QLineEdit(QString::fromStdString(ReferenceNumberText(values[i])), &dialog);
        edits[i]->setObjectName(QString::fromLatin1(names[i]));
        form->addRow(QString::fromLatin1(names[i]), edits[i]);
    }
    auto* use = new QCheckBox(QStringLiteral("Use"), &dialog);
    use->setObjectName(QStringLiteral("Use"));
    use->setChecked(current.use);
    form->addRow(use);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Reads the fields afresh on each call; an entry stays empty where its text is no number.
    auto parsed = [&edits] {
        std::array<std::optional<double>, 3> v;
        for (int i = 0; i < 3; ++i) v[i] = ParseReferenceNumber(edits[i]->text().toStdString());
        return v;
    };
    auto check = [&] {
        const auto v = parsed();
        buttons->button(QDialogButtonBox::Ok)->setEnabled(v[0] && v[1] && v[2]);
    };
    // The fields were filled before this connection, so their first texts raise no signal here;
    // the direct call below sets the button's first state.
    for (QLineEdit* edit : edits) QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
    check();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const auto v = parsed();
    // Dereferencing an empty optional is undefined, so the values are tested here again instead of
    // relying on the button's state.
    if (!(v[0] && v[1] && v[2])) return std::nullopt;
    return ReferenceChoice{tReference{*v[0], *v[1], *v[2]}, use->isChecked()};
}

}  // namespace tally
