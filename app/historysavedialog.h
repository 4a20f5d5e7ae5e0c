#pragma once

#include "historypath.h"
#include "historytreerow.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

// Where tests go in the history: a site, an asset and a test point, picked from those already
// there or typed new. The asset and the point cannot hold a '/' (it separates them from the
// site on the command line).
class HistorySaveDialog : public QDialog
{
    Q_OBJECT
public:
    HistorySaveDialog(const QVector<HistoryTreeRow>& tree, const HistoryPath& suggested, const QString& where,
                      int testCount, QWidget* parent = nullptr);

    HistoryPath path() const;
    QTreeWidget* tree() const { return m_tree; }

    // The site of the first asset of that name in the tree, else fallback.
    static QString siteOfAsset(const QVector<HistoryTreeRow>& tree, const QString& asset,
                               const QString& fallback);

private:
    void pick();
    void check();

    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_site = nullptr;
    QLineEdit* m_asset = nullptr;
    QComboBox* m_point = nullptr;
    QLabel* m_problem = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
