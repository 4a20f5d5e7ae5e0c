#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

// Modal editor for the four sampling options. The main window fills the controls from the
// meter connection and reads them back on OK, so they are public and the dialog has no
// accessors of its own.
class OptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionDialog(QWidget* parent = nullptr);
    ~OptionDialog() override;

    QSpinBox* samplePoints = nullptr;
    QSpinBox* sampleRate = nullptr;
    QCheckBox* skipRepeat = nullptr;
    QCheckBox* infinite = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void slotBtnClicked();
    void on_infinite_toggled(bool checked);
};
