#pragma once

#include <QObject>
#include <QString>

class QMimeData;

// Lets a file be dropped on the window it watches: accepts a drag that carries one local
// file and reports the file when it is dropped.
class SessionDropFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString droppedFile(const QMimeData* mime);

signals:
    void fileDropped(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
