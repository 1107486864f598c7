// Message boxes and modal dialogs go through this seam so window tests can answer them:
// the program shows real boxes; tests script the next answers and read what was shown.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QWidget;
class QDialog;

namespace vantrel::ui {

class Prompts {
public:
    enum class Kind { warning, information, plain, question };
    virtual ~Prompts() = default;

    // A box with the application title as caption and an OK button.
    virtual void warning(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual void plain(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Yes/No with the question icon; true for Yes.
    virtual bool question(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Shows `dialog` modally and returns its result code.
    virtual int runmodal(QDialog& dialog) = 0;
};

// Real boxes.
class QtPrompts final : public Prompts {
public:
    void warning(QWidget* parent, const QString& caption, const QString& text) override;
    void information(QWidget* parent, const QString& caption, const QString& text) override;
    void plain(QWidget* parent, const QString& caption, const QString& text) override;
    bool question(QWidget* parent, const QString& caption, const QString& text) override;
    int runmodal(QDialog& dialog) override;
};

// Records every box and answers from a queue; for tests.
class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };

    void warning(QWidget*, const QString& caption, const QString& text) override;
    void information(QWidget*, const QString& caption, const QString& text) override;
    void plain(QWidget*, const QString& caption, const QString& text) override;
    // The next scripted answer, or `defaultanswer` when none is queued.
    bool question(QWidget*, const QString& caption, const QString& text) override;
    // Calls the next scripted dialog handler with the dialog (it may press its buttons), or
    // rejects the dialog when none is queued; returns the dialog's result.
    int runmodal(QDialog& dialog) override;

    std::vector<Shown> shown;
    std::deque<bool> answers;
    bool defaultanswer = false;
    std::deque<std::function<void(QDialog&)>> dialogs;
    QStringList dialogsshown;  // object names of the dialogs run
};

}  // namespace vantrel::ui
