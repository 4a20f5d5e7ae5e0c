#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Hands every modal dialog that opens while it lives to a handler, from a short timer that
// runs inside the dialog's own event loop. The handler is expected to close the dialog; one
// that stays open on the next tick is rejected so that a wrong expectation fails instead of
// hanging the test.
class ModalWatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalWatcher(Handler handler) : m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start(10);
    }

    // Chooses path in Qt's own file dialog and accepts it. selectFile() leaves the name field
    // alone while it has the keyboard focus, so the name is also typed in as a user would.
    static void acceptFileDialog(QFileDialog* dialog, const QString& path)
    {
        if (QWidget* focus = dialog->focusWidget())
            focus->clearFocus();
        dialog->selectFile(path);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    }

    int seen() const { return m_seen; }
    bool leftOpen() const { return m_leftOpen; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal == m_last) {
            m_leftOpen = true;
            qWarning("modal dialog left open: %s", modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        m_last = modal;
        ++m_seen;
        m_handler(modal);
    }

    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
    bool m_leftOpen = false;
};
