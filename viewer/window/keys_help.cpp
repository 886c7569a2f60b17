/*
 * Fills the help dialog and supplies the text of the graph tooltip. ShowKeysHelp turns each row of
 * KeysHelpRows into a table row, so an action added to that list appears in the window with no
 * other change. The tooltip is a separate literal and has to be kept in step with the list by
 * hand. The open dialog is remembered in an unguarded static inside ShowKeysHelp, which like other
 * widget code belongs on the GUI thread.
 */
#include "viewer/window/keys_help.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tally {

const std::vector<KeyHelpRow>& KeysHelpRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order on screen.
    static const std::vector<KeyHelpRow> rows = {
        {"Mouse over a graph", "Details of the round under the pointer, for all four receivers"},
        {"Left / Right", "The cursor one round older / newer; the view follows it"},
        {"Page Up / Page Down", "One screen of rounds older / newer"},
        {"Home / End", "The first / the newest round (at the newest the view follows new rounds)"},
        {"Wheel over a graph", "Scroll through the run, a tenth of a screen per notch"},
        {"+ / - or Ctrl + wheel", "Zoom in (to 20 pixels a round) / out (to the whole run)"},
        {"0", "The whole run across the graphs"},
        {"Click a receiver's name", "Hide or show that receiver in the graphs, the ranges and the map"},
        {"FixRange", "Fixed ranges: X and Y +-0.04, dXY 0 to 0.08, H +-0.1 (TTF always automatic)"},
        {"Robust", "Range over the cleaned values; outliers become marks on the edge"},
        {"Auto", "Reload the file whenever it grows"},
        {"F1", "This window"},
    };
    return rows;
}

const char* GraphTooltip() {
    return "Move over a round for its details; Left/Right step through rounds.\n"
           "Wheel scrolls; + and - (or Ctrl and the wheel) zoom, 0 shows the whole run.\n"
           "Click a receiver's name to hide or show it. F1 lists every key.";
}

void ShowKeysHelp(QWidget* parent) {
    // One window however often F1 is pressed; it goes with its parent.
    static QPointer<QDialog> open;
    // The QPointer turns null once the dialog is destroyed, so a call after closing builds a new
    // one. While a dialog is open, `parent` is ignored.
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new QDialog(parent);
    // Without this, closing would only hide the dialog: `open` would stay set, and raising a
    // hidden window does not show it again.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Keys and mouse"));
    auto* column = new QVBoxLayout(dialog);
    const auto& rows = KeysHelpRows();
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, dialog);
    table->setHorizontalHeaderLabels({QStringLiteral("Do"), QStringLiteral("To")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setWordWrap(false);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [action, effect] = rows[static_cast<std::size_t>(r)];
        // The table takes ownership of its items.
        table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(action)));
        table->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(effect)));
    }
    // Measures the cell texts, so it has to follow the loop and precede the size taken below.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    column->addWidget(buttons);
    // The dialog is sized from the filled table: a header length of 550 and a frame of 1 give 550
    // + 2 + 24 = 576. The hidden vertical header still knows the row heights.
    const int width = table->horizontalHeader()->length() + 2 * table->frameWidth() + 24;
    const int height = table->verticalHeader()->length() + table->horizontalHeader()->height() + 80;
    dialog->resize(width, height);
    open = dialog;
    dialog->show();
}

}  // namespace tally
