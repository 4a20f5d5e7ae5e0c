/*
 * Makes each item the whole entry, moved out on the reading thread.
 */
#include "threadedjournalreader.h"

#include "dmmdata.h"

ThreadedJournalReader::ThreadedJournalReader(QIODevice* device)
    : m_items(device, [](JournalEntry& entry) { return std::move(entry); })
{
}
