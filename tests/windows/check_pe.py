#!/usr/bin/env python3
"""Reads the Windows deliverables as files: machine, export table, imports, version
resource and manifest. Usage: check_pe.py DLL...  (each named as a deliverable)."""

import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

MINGW_RUNTIME = ("libgcc", "libstdc++", "libwinpthread")

VERSION_RESOURCE = {
    "file version": (0, 0, 22, 249),
    "product version": (0, 0, 0, 0),
    "file flags, OS, type": (0, 0, 0),
    "strings": {
        "CompanyName": "Tavrox",
        "FileDescription": "Tavrox Velmora Delay",
        "FileVersion": "22.249",
        "ProductName": "Tavrox Velmora Delay",
        "ProductVersion": "22.249",
    },
    "string table": "040904E4",
    "translation": [(0x0409, 0x04E4)],
}

DELIVERABLES = {
    "Tavrox Velmora Delay.dll": {"machine": 0x8664, "exports": ["ExitDll", "GetPluginFactory", "InitDll"], "aliases": []},
    "Tavrox Velmora Delay 32bit.dll": {"machine": 0x14C, "exports": ["VSTPluginMain", "main"],
                                       "aliases": [("main", "VSTPluginMain")]},
}


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, at + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError("RVA %#x outside every section" % rva)

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def exports(self):
        rva, size = self.directories[0]
        if size == 0:
            return None, {}, 0
        (name, _, functions, names, function_table, name_table, ordinal_table) = struct.unpack_from("<IIIIIII", self.data, self.offset(rva) + 12)
        entries = {}
        for i in range(names):
            entry_name = self.c_string(struct.unpack_from("<I", self.data, self.offset(name_table) + 4 * i)[0])
            ordinal = struct.unpack_from("<H", self.data, self.offset(ordinal_table) + 2 * i)[0]
            entries[entry_name] = struct.unpack_from("<I", self.data, self.offset(function_table) + 4 * ordinal)[0]
        return self.c_string(name), entries, functions

    def imports(self):
        rva, size = self.directories[1]
        names, at = [], self.offset(rva) if size else None
        while at is not None:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if descriptor == (0, 0, 0, 0, 0):
                break
            names.append(self.c_string(descriptor[3]))
            at += 20
        return names

    def resources(self):
        """{(type, id): [data bytes per language]} for the resource tree's three levels."""
        rva, size = self.directories[2]
        if size == 0:
            return {}
        base = self.offset(rva)

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield key, target

        found = {}
        for kind, kind_dir in entries(base):
            for ident, ident_dir in entries(base + (kind_dir & 0x7FFFFFFF)):
                for _, leaf in entries(base + (ident_dir & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(data_rva)
                    found.setdefault((kind, ident), []).append(self.data[at:at + data_size])
        return found


def version_block(data, at=0):
    """One node of a version resource: (key, value bytes, value type, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child = version_block(data, position)
        children.append(child[:4])
        position = (position + child[4] + 3) & ~3
    return key, value, value_type, children, length


def read_version(data):
    key, value, _, children, _ = version_block(data)
    fixed = struct.unpack_from("<13I", value)
    info = {
        "key": key,
        "signature": fixed[0],
        "file version": (fixed[2] >> 16, fixed[2] & 0xFFFF, fixed[3] >> 16, fixed[3] & 0xFFFF),
        "product version": (fixed[4] >> 16, fixed[4] & 0xFFFF, fixed[5] >> 16, fixed[5] & 0xFFFF),
        "file flags, OS, type": (fixed[7], fixed[8], fixed[9]),
        "tables": {},
        "translation": [],
    }
    for child_key, _, _, grandchildren in children:
        if child_key == "StringFileInfo":
            for table_key, _, _, strings in grandchildren:
                info["tables"][table_key] = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, var_value, _, _ in grandchildren:
                if var_key == "Translation":
                    info["translation"] = [struct.unpack_from("<HH", var_value, i) for i in range(0, len(var_value), 4)]
    return info


class Report:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1

    def equal(self, actual, expected, what):
        self.check(actual == expected, "%s: %r" % (what, actual) + ("" if actual == expected else " (expected %r)" % (expected,)))


def check_manifest(report, name, text):
    root = ElementTree.fromstring(text)
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
    level = root.find(".//v3:requestedExecutionLevel", ns)
    report.equal(None if level is None else (level.get("level"), level.get("uiAccess")), ("asInvoker", "false"),
                 name + " manifest execution level, UI access")
    identity = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    report.equal(None if identity is None else (identity.get("name"), identity.get("version")),
                 ("Microsoft.Windows.Common-Controls", "6.0.0.0"), name + " manifest dependency")


def check(report, path):
    name = os.path.basename(path)
    expected = DELIVERABLES.get(name)
    if not expected:
        report.check(False, name + " is not a deliverable's file name")
        return
    image = Image(path)
    report.equal("%#x" % image.machine, "%#x" % expected["machine"], name + " machine")
    report.check(image.characteristics & 0x2000 != 0, name + " is a DLL")

    module, exports, functions = image.exports()
    report.equal(module, name, name + " module name in the export table")
    report.equal(sorted(exports), expected["exports"], name + " exports")
    report.equal(functions, len(exports), name + " exports nothing without a name")
    for alias, original in expected["aliases"]:
        report.check(alias in exports and exports.get(alias) == exports.get(original),
                     "%s exports %s and %s as one entry point" % (name, alias, original))

    imports = image.imports()
    runtime = [dll for dll in imports if dll.lower().startswith(MINGW_RUNTIME)]
    report.check(not runtime, name + " imports no MinGW runtime DLL (imports: %s)" % ", ".join(imports))

    resources = image.resources()
    versions = resources.get((16, 1), [])
    report.equal(len(versions), 1, name + " version resources")
    if versions:
        info = read_version(versions[0])
        report.equal((info["key"], info["signature"]), ("VS_VERSION_INFO", 0xFEEF04BD), name + " version resource header")
        for field in ("file version", "product version", "file flags, OS, type", "translation"):
            report.equal(info[field], VERSION_RESOURCE[field], name + " " + field)
        report.equal(list(info["tables"]), [VERSION_RESOURCE["string table"]], name + " string tables")
        report.equal(info["tables"].get(VERSION_RESOURCE["string table"]), VERSION_RESOURCE["strings"], name + " strings")
    manifests = [data for (kind, _), items in resources.items() if kind == 24 for data in items]
    report.equal([ident for (kind, ident) in resources if kind == 24], [2], name + " manifest resource IDs")
    if manifests:
        check_manifest(report, name, manifests[0])


def main():
    report = Report()
    for path in sys.argv[1:]:
        check(report, path)
    print("%d passed, %d failed" % (report.passed, report.failed))
    return 0 if report.failed == 0 and report.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
