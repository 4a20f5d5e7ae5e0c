#!/usr/bin/python3
"""Checks the compound-file container of an .xls file at its structural level.

Usage: checkcfb.py <file.xls> <stream name>

Reads the header, the DIFAT and the FAT itself (olefile forgives too much to be the judge of
those), checks every chain, then the directory and the named stream, and reads the directory and
the stream a second time through olefile. Every problem found goes to stderr and the exit code is
1; otherwise a JSON summary goes to stdout:
{"sectors", "fatSectors", "difatSectors", "streamSize", "streamSha256", "biff8Bof"}.
"""
import hashlib
import json
import struct
import sys

import olefile

SECTOR = 512
HEADER = 512
IDS_PER_SECTOR = SECTOR // 4
HEADER_DIFAT = 109
MAXREGSECT = 0xFFFFFFFA
DIFSECT = 0xFFFFFFFC
FATSECT = 0xFFFFFFFD
ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
NOSTREAM = 0xFFFFFFFF
SIGNATURE = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1])
MINI_STREAM_CUTOFF = 4096
ENTRY = 128
UNALLOCATED, STORAGE, STREAM, ROOT = 0, 1, 2, 5


class Problems(list):
    def add(self, text):
        self.append(text)


def ids(data):
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def sector(data, sid):
    at = HEADER + sid * SECTOR
    return data[at:at + SECTOR]


def check_header(data, p):
    h = {}
    (h["minor"], h["major"], h["byteOrder"], h["sectorShift"], h["miniSectorShift"]) = struct.unpack_from(
        "<5H", data, 0x18)
    (h["dirSectors"], h["fatSectors"], h["firstDir"], h["transaction"], h["miniCutoff"], h["firstMiniFat"],
     h["miniFatSectors"], h["firstDifat"], h["difatSectors"]) = struct.unpack_from("<9I", data, 0x28)
    h["difat"] = list(struct.unpack_from("<%dI" % HEADER_DIFAT, data, 0x4C))
    if data[:8] != SIGNATURE:
        p.add("header: signature %s" % data[:8].hex())
    if data[8:24] != bytes(16):
        p.add("header: CLSID is not null")
    expected = {"minor": 0x3E, "major": 3, "byteOrder": 0xFFFE, "sectorShift": 9, "miniSectorShift": 6,
                "dirSectors": 0, "miniCutoff": MINI_STREAM_CUTOFF}
    for field, value in expected.items():
        if h[field] != value:
            p.add("header: %s is %#x, not %#x" % (field, h[field], value))
    if data[0x22:0x28] != bytes(6):
        p.add("header: reserved bytes are not zero")
    if h["miniFatSectors"] == 0 and h["firstMiniFat"] != ENDOFCHAIN:
        p.add("header: no mini FAT, but its first sector is %#x" % h["firstMiniFat"])
    return h


def read_difat(data, h, sectors, p):
    """The FAT sector ids the header and the DIFAT chain list, and the DIFAT chain itself."""
    fat_count = h["fatSectors"]
    listed = h["difat"][:min(fat_count, HEADER_DIFAT)]
    if any(s != FREESECT for s in h["difat"][len(listed):]):
        p.add("header: DIFAT entries past the %d FAT sectors are not FREESECT" % fat_count)
    needed = 0 if fat_count <= HEADER_DIFAT else -(-(fat_count - HEADER_DIFAT) // (IDS_PER_SECTOR - 1))
    if h["difatSectors"] != needed:
        p.add("header: DIFAT sector count %d, but %d FAT sectors need %d" % (h["difatSectors"], fat_count, needed))
    chain = []
    sid = h["firstDifat"]
    if needed == 0 and sid != ENDOFCHAIN:
        p.add("header: first DIFAT sector %#x, but no DIFAT sector is needed" % sid)
    rest = []
    while sid != ENDOFCHAIN:
        if sid >= sectors:
            p.add("DIFAT: chain reaches sector %#x, past the last sector %d" % (sid, sectors - 1))
            break
        if sid in chain:
            p.add("DIFAT: chain loops back to sector %d" % sid)
            break
        chain.append(sid)
        entries = ids(sector(data, sid))
        rest.extend(entries[:-1])
        sid = entries[-1]
    if len(chain) != h["difatSectors"]:
        p.add("DIFAT: chain has %d sectors, header says %d" % (len(chain), h["difatSectors"]))
    more = fat_count - len(listed)
    listed += rest[:more]
    if len(rest) < more:
        p.add("DIFAT: lists %d FAT sectors, header says %d" % (len(listed), fat_count))
    if any(s != FREESECT for s in rest[more:]):
        p.add("DIFAT: entries past the FAT sectors are not FREESECT")
    if len(set(listed)) != len(listed):
        p.add("DIFAT: a FAT sector is listed twice")
    for s in listed:
        if s >= sectors:
            p.add("DIFAT: FAT sector %#x past the last sector %d" % (s, sectors - 1))
    return [s for s in listed if s < sectors], chain


def follow(fat, start, sectors, what, p):
    """The sectors of a chain; every problem on the way is reported."""
    chain, seen = [], set()
    sid = start
    while sid != ENDOFCHAIN:
        if sid > MAXREGSECT or sid >= sectors:
            p.add("%s: chain reaches %#x, not a sector of the file (sectors 0 to %d)" % (what, sid, sectors - 1))
            break
        if sid in seen:
            p.add("%s: chain loops back to sector %d" % (what, sid))
            break
        seen.add(sid)
        chain.append(sid)
        sid = fat[sid]
    return chain


def check_fat(fat, fat_sectors, difat_chain, sectors, p):
    marked_fat = {i for i, v in enumerate(fat) if v == FATSECT}
    marked_difat = {i for i, v in enumerate(fat) if v == DIFSECT}
    if marked_fat != set(fat_sectors):
        p.add("FAT: sectors marked FATSECT differ from the FAT sectors the DIFAT lists: %s"
              % sorted(marked_fat ^ set(fat_sectors))[:8])
    if marked_difat != set(difat_chain):
        p.add("FAT: sectors marked DIFSECT differ from the DIFAT chain: %s"
              % sorted(marked_difat ^ set(difat_chain))[:8])
    if len(fat) < sectors:
        p.add("FAT: %d entries do not cover the file's %d sectors" % (len(fat), sectors))
    elif len(fat) - IDS_PER_SECTOR >= sectors:
        p.add("FAT: %d sectors, more than the file's %d sectors need" % (len(fat_sectors), sectors))
    if any(v != FREESECT for v in fat[sectors:]):
        p.add("FAT: entries past the end of the file are not FREESECT")
    for i, v in enumerate(fat[:sectors]):
        if v not in (FREESECT, ENDOFCHAIN, FATSECT, DIFSECT) and v >= sectors:
            p.add("FAT: sector %d points to %#x" % (i, v))
            break


def entry(data, at):
    raw = data[at:at + ENTRY]
    name_len, kind, colour = struct.unpack_from("<HBB", raw, 64)
    left, right, child = struct.unpack_from("<3I", raw, 68)
    start, size_low, size_high = struct.unpack_from("<3I", raw, 116)
    name = raw[:max(0, name_len - 2)].decode("utf-16-le", "replace")
    return {"name": name, "nameLen": name_len, "type": kind, "colour": colour, "left": left, "right": right,
            "child": child, "start": start, "size": size_low, "sizeHigh": size_high,
            "terminated": raw[max(0, name_len - 2):name_len] == b"\0\0"}


def check_directory(data, fat, h, sectors, p):
    chain = follow(fat, h["firstDir"], sectors, "directory", p)
    entries = []
    for sid in chain:
        block = sector(data, sid)
        entries += [entry(block, i * ENTRY) for i in range(SECTOR // ENTRY)]
    if not entries:
        p.add("directory: empty")
        return [], chain
    for i, e in enumerate(entries):
        if e["type"] not in (UNALLOCATED, STORAGE, STREAM, ROOT):
            p.add("directory: entry %d has object type %d" % (i, e["type"]))
        if e["type"] == UNALLOCATED:
            if (e["nameLen"], e["left"], e["right"], e["child"]) != (0, NOSTREAM, NOSTREAM, NOSTREAM):
                p.add("directory: unused entry %d is not empty (name, siblings, child)" % i)
            continue
        if e["nameLen"] % 2 or not 2 <= e["nameLen"] <= 64 or not e["terminated"]:
            p.add("directory: entry %d has a bad name length %d" % (i, e["nameLen"]))
        if e["colour"] not in (0, 1):
            p.add("directory: entry %d has colour %d" % (i, e["colour"]))
        if e["sizeHigh"] != 0:
            p.add("directory: entry %d has a stream size past 4 GB in a version 3 file" % i)
    root = entries[0]
    if root["type"] != ROOT or root["name"] != "Root Entry":
        p.add("directory: entry 0 is %r of type %d, not the root entry" % (root["name"], root["type"]))
    if root["size"] == 0 and root["start"] != ENDOFCHAIN:
        p.add("directory: root has no mini stream but starts at sector %#x" % root["start"])
    # The root's children: a tree through the sibling links, each allocated entry in it once.
    reached, todo = set(), [root["child"]]
    while todo:
        sid = todo.pop()
        if sid == NOSTREAM:
            continue
        if sid >= len(entries) or sid == 0 or entries[sid]["type"] == UNALLOCATED:
            p.add("directory: a link points to entry %#x" % sid)
            continue
        if sid in reached:
            p.add("directory: entry %d is reached twice" % sid)
            continue
        reached.add(sid)
        todo += [entries[sid]["left"], entries[sid]["right"], entries[sid]["child"]]
    allocated = {i for i, e in enumerate(entries) if i > 0 and e["type"] != UNALLOCATED}
    if reached != allocated:
        p.add("directory: entries %s are not in the tree" % sorted(allocated - reached))
    return entries, chain


def main():
    path, stream_name = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    p = Problems()
    if len(data) < HEADER + SECTOR or (len(data) - HEADER) % SECTOR:
        p.add("file: %d bytes is not a header and whole sectors" % len(data))
    sectors = (len(data) - HEADER) // SECTOR
    h = check_header(data, p)
    fat_sectors, difat_chain = read_difat(data, h, sectors, p)
    fat = []
    for sid in fat_sectors:
        fat += ids(sector(data, sid))
    check_fat(fat, fat_sectors, difat_chain, sectors, p)
    fat += [FREESECT] * max(0, sectors - len(fat))
    entries, dir_chain = check_directory(data, fat, h, sectors, p)

    streams = [i for i, e in enumerate(entries) if e["type"] == STREAM and e["name"] == stream_name]
    content = b""
    if len(streams) != 1:
        p.add("directory: %d streams named %r" % (len(streams), stream_name))
    else:
        e = entries[streams[0]]
        if e["size"] < MINI_STREAM_CUTOFF:
            p.add("stream: %d bytes belongs in the mini stream" % e["size"])
        chain = follow(fat, e["start"], sectors, "stream", p)
        needed = -(-e["size"] // SECTOR)
        if len(chain) != needed:
            p.add("stream: the FAT chain has %d sectors, the directory's size %d needs %d"
                  % (len(chain), e["size"], needed))
        content = b"".join(sector(data, s) for s in chain)[:e["size"]]
        if len(content) != e["size"]:
            p.add("stream: %d bytes read through the FAT, the directory says %d" % (len(content), e["size"]))
        # every used sector belongs to exactly one chain or is a FAT or DIFAT sector
        used = [fat_sectors, difat_chain, dir_chain, chain]
        owned = [s for c in used for s in c]
        if len(owned) != len(set(owned)):
            p.add("FAT: a sector belongs to two chains")
        allocated = {i for i in range(sectors) if fat[i] != FREESECT}
        if allocated - set(owned):
            p.add("FAT: sectors %s are allocated but in no chain" % sorted(allocated - set(owned))[:8])

    # olefile as a second reader, strict about anything it calls incorrect.
    if not p:
        try:
            ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
            if ole.listdir() != [[stream_name]]:
                p.add("olefile: the directory holds %s" % ole.listdir())
            elif ole.get_size(stream_name) != len(content):
                p.add("olefile: stream size %d" % ole.get_size(stream_name))
            elif ole.openstream(stream_name).read() != content:
                p.add("olefile: the stream reads differently")
            for issue in ole.parsing_issues:
                p.add("olefile: %s" % (issue,))
            ole.close()
        except Exception as error:  # olefile raises its defects as plain exceptions
            p.add("olefile: %s" % error)

    if p:
        sys.stderr.write("\n".join(p) + "\n")
        return 1
    json.dump({"sectors": sectors, "fatSectors": h["fatSectors"], "difatSectors": h["difatSectors"],
               "streamSize": len(content), "streamSha256": hashlib.sha256(content).hexdigest(),
               "biff8Bof": content[:6] == bytes([0x09, 0x08, 0x10, 0x00, 0x00, 0x06])}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
