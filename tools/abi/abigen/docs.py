"""The managed XML docs: the one-line docs of the C++ headers, and their form in XML."""

import os
import re


# Where the one-line docs of each receiver's members are declared.
DOC_HEADERS = {
    "robot": ["base_robot.h", "robot_t.h", "industrial_robot.h", "robots.h", "cobot.h"],
    "cobot": ["cobot.h", "base_robot.h", "robot_t.h"],
    "arm": ["robot_t.h", "base_robot.h", "industrial_robot.h", "robots.h", "cobot.h"],
    "cobot_arm": ["cobot.h", "robot_t.h"],
    "forcecontrol": ["force_control.h"],
    "forcecontrol_arm": ["force_control.h"],
    "ethercat": ["ethercat.h"],
    "standard": ["robots.h"],
    "upgrade": ["upgrade.h"],
}


def header_docs(include_dir):
    """Member name to the doc comment of its first declaration, per header file."""
    docs = {}
    for name in sorted(os.listdir(include_dir)):
        if not name.endswith(".h"):
            continue
        found = {}
        pending = []
        with open(os.path.join(include_dir, name), encoding="utf-8") as f:
            for line in f:
                s = line.strip()
                if s.startswith("///"):
                    pending.append(s[3:].strip())
                    continue
                m = re.search(r"(?:^|[\s*&>])(\w+)\(", s)
                if pending and m and not s.startswith("//"):
                    found.setdefault(m.group(1), " ".join(pending))
                pending = []
        docs[name] = found
    return docs


def doc_of(op, docs, member=None):
    member = member or op.member
    for header in DOC_HEADERS.get(op.receiver, []):
        text = docs.get(header, {}).get(member)
        if text:
            return text
    raise ValueError(f"{op.native}: no doc line for {member} in {DOC_HEADERS.get(op.receiver)}")


# The pages of the C++ reference that header doc lines point to with @ref, by their titles: the
# managed XML documentation has no such pages, so it names them.
REFERENCE_PAGES = {
    "units": "Units and conventions",
    "error_codes": "Error codes",
    "state_fields": "State stream fields",
    "robot_classes": "Robot classes and controller types",
    "controller_restarts": "When the controller restarts",
}


def xml_text(text):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    text = re.sub(r"@ref (\w+)", lambda m: f'the reference page "{REFERENCE_PAGES[m.group(1)]}"', text)
    return re.sub(r"`([^`]+)`", r"<c>\1</c>", text)
