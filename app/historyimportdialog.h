#pragma once

#include "historypath.h"

#include <QDialog>
#include <QString>

class HistoryDatabase;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Imports a folder of session journals into the history under one test point: every test of
// every journal, each in a transaction of its own, those already saved skipped. Runs on the
// GUI thread (the database connection belongs to it) and keeps the window alive between
// tests; Cancel stops before the next test and keeps those saved.
class HistoryImportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryImportDialog(HistoryDatabase* database, QWidget* parent = nullptr);

    void setFolder(const QString& folder);
    void setPoint(const HistoryPath& point);
    bool running() const { return m_running; }
    // The lines shown under the progress bar, one per journal, and the totals.
    QString summary() const;

public slots:
    void startImport();
    void cancelImport();
    // While importing, closing the dialog cancels instead: the import still runs on this stack.
    void reject() override;

signals:
    // After each test: the journal (0-based) of journals and the test of its tests.
    void progressed(int journal, int journals, int test, int tests);
    void finished(int saved, int alreadySaved, int failed);

private:
    void chooseFolder();
    void updateButtons();
    bool pointFromFields(HistoryPath* point, QString* error) const;

    HistoryDatabase* m_database;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_site = nullptr;
    QLineEdit* m_asset = nullptr;
    QLineEdit* m_point = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_import = nullptr;
    bool m_running = false;
    bool m_cancel = false;
};
