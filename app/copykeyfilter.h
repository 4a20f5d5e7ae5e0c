#pragma once

#include <QObject>

// Takes the copy key (Ctrl+C) from the views it watches, which would otherwise copy one cell.
class CopyKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void copyRequested(QObject* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
