/*
 * Builds the import dialog and runs the whole import on the calling stack, with no worker thread.
 * The four fields name a folder and a site, asset and test point; updateButtons enables Import
 * only when all four hold text and no run is going, and locks the fields during a run. startImport
 * checks the point and folder, lists the journals with HistoryImport::journalsIn and passes each
 * to HistoryImport::importJournal, whose progress callback emits progressed, pumps events and
 * returns false once m_cancel is set. cancelImport and reject only set m_cancel during a run. The
 * loop reads it between journals, and the callback passes it on within one.
 */
#include "historyimportdialog.h"

#include "historydatabase.h"
#include "historyimport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

HistoryImportDialog::HistoryImportDialog(HistoryDatabase* database, QWidget* parent)
    : QDialog(parent), m_database(database)
{
    setWindowTitle(tr("Import journals into the history"));

    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_browse = new QPushButton(tr("Browse\u2026"), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);

    m_site = new QLineEdit(this);
    m_site->setObjectName(QStringLiteral("site"));
    m_asset = new QLineEdit(this);
    m_asset->setObjectName(QStringLiteral("asset"));
    m_point = new QLineEdit(this);
    m_point->setObjectName(QStringLiteral("point"));

    auto* form = new QFormLayout;
    form->addRow(tr("Folder of journals:"), folderRow);
    form->addRow(tr("Site:"), m_site);
    form->addRow(tr("Asset:"), m_asset);
    form->addRow(tr("Test point:"), m_point);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    // A range of 0..1 at value 0 shows an empty bar before any run; startImport sets the real
    // range to the journal count.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_import = m_buttons->addButton(tr("Import"), QDialogButtonBox::ActionRole);
    m_import->setObjectName(QStringLiteral("import"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_log, 1);
    layout->addWidget(m_buttons);

    connect(m_browse, &QPushButton::clicked, this, &HistoryImportDialog::chooseFolder);
    connect(m_import, &QPushButton::clicked, this, &HistoryImportDialog::startImport);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &HistoryImportDialog::reject);
    // Each keystroke in any of the four fields checks again whether Import can be enabled.
    for (QLineEdit* edit : {m_folder, m_site, m_asset, m_point})
        connect(edit, &QLineEdit::textChanged, this, &HistoryImportDialog::updateButtons);
    // Runs once here, so Import starts disabled while the fields are empty.
    updateButtons();
    resize(560, 420);
}

void HistoryImportDialog::setFolder(const QString& folder)
{
    // Shown with native separators; chooseFolder and startImport convert back with
    // fromNativeSeparators before using the path.
    m_folder->setText(QDir::toNativeSeparators(folder));
}

void HistoryImportDialog::setPoint(const HistoryPath& point)
{
    m_site->setText(point.site);
    m_asset->setText(point.asset);
    m_point->setText(point.point);
}

QString HistoryImportDialog::summary() const
{
    return m_log->toPlainText();
}

void HistoryImportDialog::chooseFolder()
{
    // Browsing starts in the folder typed. A cancelled file dialog returns an empty string, which
    // leaves the field as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder of session journals"),
                                                             QDir::fromNativeSeparators(m_folder->text()));
    if (!folder.isEmpty())
        setFolder(folder);
}

bool HistoryImportDialog::pointFromFields(HistoryPath* point, QString* error) const
{
    // Trimmed, so spaces around a name never reach the database, and a field of spaces alone
    // counts as empty below.
    point->site = m_site->text().trimmed();
    point->asset = m_asset->text().trimmed();
    point->point = m_point->text().trimmed();
    // Only a site may hold a '/': the asset and the point are what follows the last slashes.
    if (point->asset.contains(QLatin1Char('/')) || point->point.contains(QLatin1Char('/'))) {
        *error = tr("An asset or test point name cannot hold a '/'.");
        return false;
    }
    // The slash check comes first: asset "a/b" with an empty point gives the slash message, not
    // this one.
    if (point->site.isEmpty() || point->asset.isEmpty() || point->point.isEmpty()) {
        *error = tr("Name the site, the asset and the test point.");
        return false;
    }
    return true;
}

void HistoryImportDialog::updateButtons()
{
    // Trimmed as pointFromFields trims, so a field holding only spaces keeps Import disabled.
    const bool filled = !m_folder->text().trimmed().isEmpty() && !m_site->text().trimmed().isEmpty() &&
                        !m_asset->text().trimmed().isEmpty() && !m_point->text().trimmed().isEmpty();
    m_import->setEnabled(!m_running && filled);
    // Browse and every field are locked during a run; the Close button stays enabled because it is
    // the way to cancel.
    for (QWidget* w : std::initializer_list<QWidget*>{m_folder, m_browse, m_site, m_asset, m_point})
        w->setEnabled(!m_running);
    // The one Close button serves as Cancel during a run, since its rejected signal reaches
    // reject.
    m_buttons->button(QDialogButtonBox::Close)->setText(m_running ? tr("Cancel") : tr("Close"));
}

void HistoryImportDialog::reject()
{
    // QDialog sends Escape and the close box through reject too, so none of them can close the
    // dialog while the loop below still uses its widgets.
    if (m_running)
        cancelImport();
    else
        QDialog::reject();
}

void HistoryImportDialog::cancelImport()
{
    // Only a flag: the progress callback returns false on its next call and the journal loop stops
    // before the next journal, so tests already saved stay saved.
    m_cancel = true;
    m_status->setText(tr("Stopping after this test\u2026"));
}

void HistoryImportDialog::startImport()
{
    // A second click reaching this slot through processEvents during a run is ignored, as is a
    // dialog without a database.
    if (m_running || !m_database)
        return;
    HistoryPath point;
    QString error;
    if (!pointFromFields(&point, &error)) {
        m_status->setText(error);
        return;
    }
    // Converted back from native separators before the isDir test and before listing the journals.
    const QString folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    if (!QFileInfo(folder).isDir()) {
        m_status->setText(tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QStringList journals = HistoryImport::journalsIn(folder);
    // Cleared before the empty check, so a folder with no journal leaves no lines from a previous
    // run in the log.
    m_log->clear();
    if (journals.isEmpty()) {
        m_status->setText(tr("No session journal in %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }

    // m_running is set before updateButtons so the fields lock and Close reads Cancel. m_cancel is
    // reset because a cancel left over from the previous run would otherwise stop this one at
    // once.
    m_running = true;
    m_cancel = false;
    updateButtons();
    // One step per journal; the value becomes j + 1 after each journal, whatever its outcome.
    m_progress->setRange(0, journals.size());
    m_progress->setValue(0);
    int saved = 0, already = 0, failed = 0;
    // Checked only between journals; within a journal the callback carries the cancel into
    // importJournal.
    for (int j = 0; j < journals.size() && !m_cancel; ++j) {
        const QString name = QFileInfo(journals.at(j)).fileName();
        m_status->setText(tr("Journal %1 of %2: %3").arg(j + 1).arg(journals.size()).arg(name));
        const HistoryImport::Result r =
            HistoryImport::importJournal(*m_database, point, journals.at(j), [&](int done, int total) {
                emit progressed(j, journals.size(), done, total);
                QCoreApplication::processEvents();
                return !m_cancel;
            });
        // Counts are added even for a journal cancelled part way, so tests saved before the cancel
        // are in the totals.
        saved += r.saved();
        already += r.alreadySaved();
        failed += r.failed();
        QString line;
        // A journal-level error adds one to failed on top of whatever r.failed() reported, so a
        // journal that could not be read counts as one failure.
        if (!r.journalError.isEmpty()) {
            line = tr("%1: not imported: %2").arg(name, r.journalError);
            ++failed;
        } else {
            line = tr("%1: %2 saved, %3 already saved, %4 failed")
                       .arg(name)
                       .arg(r.saved())
                       .arg(r.alreadySaved())
                       .arg(r.failed());
            // Each failed test adds an indented line with its reason under the journal's line.
            for (const HistoryImport::TestResult& t : r.tests)
                if (t.outcome == HistoryDatabase::SaveOutcome::Failed)
                    line += QLatin1Char('\n') + tr("  test %1: %2").arg(t.test).arg(t.reason);
            if (r.cancelled)
                line += QLatin1Char(' ') + tr("(cancelled)");
        }
        m_log->appendPlainText(line);
        m_progress->setValue(j + 1);
    }
    // Cleared before updateButtons runs again, so the fields unlock and the button reads Close.
    m_running = false;
    // A cancel arriving during the last journal still reports the run as cancelled, since only
    // m_cancel decides the wording.
    m_status->setText(
        m_cancel
            ? tr("Cancelled: %1 tests saved, %2 already saved, %3 failed.")
                  .arg(saved)
                  .arg(already)
                  .arg(failed)
            : tr("Done: %1 tests saved, %2 already saved, %3 failed.").arg(saved).arg(already).arg(failed));
    updateButtons();
    // The failed count here includes the journal-level failures counted above.
    emit finished(saved, already, failed);
}
