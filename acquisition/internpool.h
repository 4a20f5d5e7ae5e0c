#pragma once

#include <QHash>

// One shared copy of each value seen (Qt's implicit sharing): records that repeat a text or an
// indicator list hold a reference instead of their own copy. Also what a pure function of a
// short key gave last time. The number of values is capped; when full the pool starts afresh,
// and values handed out before stay valid.
template <typename Key, typename T, int MaxItems = 16384> class InternPool
{
public:
    static constexpr int kMaxItems = MaxItems;

    template <typename Make> T get(const Key& key, Make make)
    {
        auto it = m_items.constFind(key);
        if (it != m_items.constEnd())
            return it.value();
        if (m_items.size() >= kMaxItems)
            m_items.clear();
        return m_items.insert(key, make()).value();
    }

    int size() const { return m_items.size(); }

private:
    QHash<Key, T> m_items;
};
