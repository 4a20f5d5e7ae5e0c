#pragma once

#include "options.h"

#include <QString>

class QIODevice;

// options.xml read into and written from an Options value. The element names live here only.
//
// Written: an XML declaration, then <options> with Geometry and State as hex text and
// SamplePoints, Infinite (0/1), SampleRate and SkipRepeat (0/1) as decimal numbers, indented by
// four blanks, each field given. Read: an element name is matched wherever it stands; the first
// run of non-blank text of an element counts, a later element of the same name wins; a number
// that does not read as one counts as 0; a flag is on for anything but 0; reading stops
// quietly at the first error of the XML.
class OptionsFile
{
public:
    static Options read(QIODevice* device);
    static bool write(QIODevice* device, const Options& options);

    // A regular file (or a link to one) only: a FIFO would block, a device feed for ever.
    // False when there is nothing to read; options is left unchanged then.
    static bool load(const QString& path, Options* options, QString* error = nullptr);
    // Written beside the old file and renamed over it only when complete; never over anything
    // but a regular file. error gets the reason of a failure.
    static bool save(const QString& path, const Options& options, QString* error = nullptr);
};
