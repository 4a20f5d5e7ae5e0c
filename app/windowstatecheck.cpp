#include "windowstatecheck.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSet>
#include <QToolBar>
#include <QtEndian>

namespace {

// Markers of the Qt 5.15 stream (QMainWindowLayout, QDockAreaLayout, QToolBarAreaLayout).
constexpr int kVersionMarker = 0xff;
constexpr quint8 kDockSectionMarker = 0xfd;
constexpr quint8 kToolBarSectionMarker = 0xfe;
constexpr quint8 kToolBarSectionMarkerEx = 0xfc;
constexpr quint8 kSequenceMarker = 0xfc;
constexpr quint8 kTabMarker = 0xfa;
constexpr quint8 kWidgetMarker = 0xfb;
constexpr quint8 kDockVisible = 0x01;
constexpr quint8 kDockFloating = 0x02;
constexpr quint8 kToolBarShownMask = 0x03; // shown, vertical
constexpr int kAreaCount = 4;              // left, right, top, bottom
constexpr int kMaxNesting = 8;
// Positions and sizes beyond this are no window's (QWIDGETSIZE_MAX is 2^24 - 1).
constexpr qint32 kMaxExtent = (1 << 24) - 1;

bool isCorner(qint32 area)
{
    return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ||
           area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

// Big-endian reads over the blob that fail, never read past the end, once anything is wrong.
class Reader
{
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    quint8 byte()
    {
        if (!need(1))
            return 0;
        return static_cast<quint8>(m_bytes.at(m_pos++));
    }

    qint32 int32() { return static_cast<qint32>(uint32()); }

    quint32 uint32()
    {
        if (!need(4))
            return 0;
        const quint32 v = qFromBigEndian<quint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return v;
    }

    // An extent: a position or size; -1 stands for "unset".
    bool extent()
    {
        const qint32 v = int32();
        return check(v >= -1 && v <= kMaxExtent);
    }

    // QString: byte count (0xffffffff for a null string), then UTF-16 big-endian.
    QString string()
    {
        const quint32 bytes = uint32();
        if (!m_ok || bytes == 0xffffffffu)
            return QString();
        if (bytes % 2 != 0 || !need(int(qMin<quint32>(bytes, INT_MAX))))
            return fail(), QString();
        QString s(int(bytes / 2), Qt::Uninitialized);
        for (int i = 0; i < s.size(); ++i)
            s[i] = QChar(qFromBigEndian<quint16>(m_bytes.constData() + m_pos + 2 * i));
        m_pos += int(bytes);
        return s;
    }

    bool check(bool condition)
    {
        if (!condition)
            fail();
        return m_ok;
    }
    void fail() { m_ok = false; }

private:
    bool need(int n)
    {
        if (m_ok && n >= 0 && n <= m_bytes.size() - m_pos)
            return true;
        m_ok = false;
        return false;
    }

    const QByteArray& m_bytes;
    int m_pos = 0;
    bool m_ok = true;
};

// One pass over the blob; names still unused are removed as they are met.
class Walk
{
public:
    Walk(const QByteArray& state, const QStringList& docks, const QStringList& toolBars)
        : r(state), m_docks(docks), m_toolBars(toolBars)
    {
    }

    bool run(int version)
    {
        r.check(r.int32() == kVersionMarker && r.int32() == version);
        bool docks = false;
        bool toolBars = false;
        while (r.ok() && !r.atEnd()) {
            const quint8 marker = r.byte();
            if (marker == kDockSectionMarker && !docks && !toolBars) {
                docks = true;
                dockSection();
            } else if ((marker == kToolBarSectionMarker || marker == kToolBarSectionMarkerEx) && !toolBars) {
                toolBars = true;
                toolBarSection(marker == kToolBarSectionMarkerEx);
            } else {
                // Floating tab groups among them: this window's docks neither float nor tab.
                r.fail();
            }
        }
        return r.ok() && docks && toolBars;
    }

private:
    void dockSection()
    {
        const qint32 areas = r.int32();
        r.check(areas >= 0 && areas <= kAreaCount);
        QSet<qint32> seen;
        for (qint32 i = 0; r.ok() && i < areas; ++i) {
            const qint32 area = r.int32();
            r.check(area >= 0 && area < kAreaCount && !seen.contains(area));
            seen.insert(area);
            r.extent();
            r.extent();
            dockArea(0);
        }
        // Central widget size, then the owners of the four corners.
        r.extent();
        r.extent();
        for (int i = 0; r.ok() && i < 4; ++i)
            r.check(isCorner(r.int32()));
    }

    void dockArea(int depth)
    {
        if (!r.check(depth < kMaxNesting))
            return;
        const quint8 marker = r.byte();
        r.check(marker == kSequenceMarker || marker == kTabMarker);
        if (marker == kTabMarker)
            r.int32(); // the tab on top; Qt ignores an index out of range
        const quint8 orientation = r.byte();
        r.check(orientation == Qt::Horizontal || orientation == Qt::Vertical);
        const qint32 items = r.int32();
        r.check(items >= 0 && items <= m_docks.size() + kAreaCount);
        for (qint32 i = 0; r.ok() && i < items; ++i) {
            const quint8 kind = r.byte();
            if (kind == kWidgetMarker) {
                r.check(takeName(m_docks, r.string()));
                const quint8 flags = r.byte();
                r.check((flags & ~(kDockVisible | kDockFloating)) == 0 && !(flags & kDockFloating));
                for (int k = 0; r.ok() && k < 4; ++k)
                    r.extent(); // position, size, minimum, maximum
            } else if (kind == kSequenceMarker) {
                for (int k = 0; r.ok() && k < 4; ++k)
                    r.extent();
                dockArea(depth + 1);
            } else {
                r.fail();
            }
        }
    }

    void toolBarSection(bool packedGeometry)
    {
        const qint32 lines = r.int32();
        r.check(lines >= 0 && lines <= m_toolBars.size());
        for (qint32 i = 0; r.ok() && i < lines; ++i) {
            const qint32 area = r.int32();
            r.check(area >= 0 && area < kAreaCount);
            const qint32 items = r.int32();
            r.check(items >= 0 && items <= m_toolBars.size());
            for (qint32 k = 0; r.ok() && k < items; ++k) {
                r.check(takeName(m_toolBars, r.string()));
                r.check((r.byte() & ~kToolBarShownMask) == 0);
                r.extent(); // position in the line
                r.extent(); // preferred size
                r.uint32(); // floating geometry, packed
                if (packedGeometry)
                    r.uint32();
            }
        }
    }

    static bool takeName(QStringList& names, const QString& name)
    {
        return !name.isEmpty() && names.removeOne(name);
    }

    Reader r;
    QStringList m_docks;
    QStringList m_toolBars;
};

} // namespace

WindowStateCheck::WindowStateCheck(const QStringList& dockNames, const QStringList& toolBarNames)
    : m_dockNames(dockNames), m_toolBarNames(toolBarNames)
{
}

WindowStateCheck WindowStateCheck::forWindow(const QMainWindow& window)
{
    // Only the window's own children take part in its layout; the toolbars inside the docks do not.
    QStringList docks;
    for (const QDockWidget* dock : window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        docks << dock->objectName();
    QStringList toolBars;
    for (const QToolBar* bar : window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        toolBars << bar->objectName();
    return WindowStateCheck(docks, toolBars);
}

bool WindowStateCheck::accepts(const QByteArray& state, int version) const
{
    return Walk(state, m_dockNames, m_toolBarNames).run(version);
}
