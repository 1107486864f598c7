/*
 * QtPrompts hands each call to a QMessageBox or to the dialog's own exec(). ScriptedPrompts shows
 * nothing: it appends each box to shown and each dialog's object name to dialogsshown, and it
 * answers from the front of answers or dialogs. A test therefore queues replies before the code
 * under test asks, then reads the records.
 */
#include "app/ui/prompts.h"

#include <QDialog>
#include <QMessageBox>

namespace vantrel::ui {

void QtPrompts::warning(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::warning(parent, caption, text);
}

void QtPrompts::information(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

void QtPrompts::plain(QWidget* parent, const QString& caption, const QString& text) {
    // A box with no icon and a single OK button, run modally until dismissed.
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::question(QWidget* parent, const QString& caption, const QString& text) {
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

int QtPrompts::runmodal(QDialog& dialog) { return dialog.exec(); }

void ScriptedPrompts::warning(QWidget*, const QString& caption, const QString& text) {
    shown.push_back({Kind::warning, caption, text});
}

void ScriptedPrompts::information(QWidget*, const QString& caption, const QString& text) {
    shown.push_back({Kind::information, caption, text});
}

void ScriptedPrompts::plain(QWidget*, const QString& caption, const QString& text) {
    shown.push_back({Kind::plain, caption, text});
}

bool ScriptedPrompts::question(QWidget*, const QString& caption, const QString& text) {
    shown.push_back({Kind::question, caption, text});
    // An empty queue is not consumed, so every further question gets defaultanswer.
    if (answers.empty()) return defaultanswer;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedPrompts::runmodal(QDialog& dialog) {
    dialogsshown.push_back(dialog.objectName());
    if (dialogs.empty()) {
        dialog.reject();
        return dialog.result();
    }
    auto handler = std::move(dialogs.front());
    dialogs.pop_front();
    // Preset to Rejected so that a handler which presses nothing yields Rejected; a handler that
    // calls dialog.accept() makes this return QDialog::Accepted.
    dialog.setResult(QDialog::Rejected);
    handler(dialog);
    return dialog.result();
}

}  // namespace vantrel::ui
