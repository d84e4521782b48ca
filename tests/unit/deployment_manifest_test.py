#!/usr/bin/python3
"""The deployment guide's winget manifest and command lines against the program.

Every switch the manifest or a documented command line passes must be one that
setup reads (found in the sources: the argument tests of setup/ and lib/ and
the logging words of lib/torvo.cpp), with a value where the manifest gives one;
every exit code setup can end with (the SETUPEXIT enum of setup/silent.h) must
be declared in the manifest with the response its comment names, documented in
the exit code table of docs/deployment.md and in the README. Nothing is listed
twice: both sides are read from the files.

Usage: deployment_manifest_test.py <source folder>
"""
import pathlib
import re
import sys
import unittest

import yaml

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
GUIDE = ROOT / "docs" / "deployment.md"

ARG_CALL = re.compile(r'\b(TestArg|TestArgValue|GetArgValue)\("([A-Za-z]+)"')
LOG_FLAG = re.compile(r'\b(?:IsWord|IsOpenOption)\(word, "/([A-Za-z]+)"\)')
LOG_VALUE = re.compile(r'\b(?:StartsWith|IsOpenOption)\(word, "/([A-Za-z]+):?"\)')
ENUM_LINE = re.compile(r'^\s*SETUPEXIT_(\w+)\s*=\s*(\d+),?\s*//(.*)$')
WINGET_TAG = re.compile(r'\(winget: (\w+)\)\s*$')


def program_switches():
    """(flags, valued): the switch names setup reads, upper case."""
    flags, valued = set(), set()
    for folder in ("setup", "lib"):
        for source in (ROOT / folder).rglob("*.cpp"):
            for call, name in ARG_CALL.findall(source.read_text(errors="replace")):
                # TestArgValue is a prefix test: "/NAME:value" passes it too.
                (valued if call in ("GetArgValue", "TestArgValue") else flags).add(name.upper())
                if call == "TestArgValue":
                    flags.add(name.upper())
    torvo = (ROOT / "lib" / "torvo.cpp").read_text()
    option = torvo[torvo.index("bool LogOption("):]
    option = option[:option.index("\n}\n")]
    flags |= {name.upper() for name in LOG_FLAG.findall(option)}
    valued |= {name.upper() for name in LOG_VALUE.findall(option)}
    return flags, valued


def exit_codes():
    """{code: (name, winget response or None)} from setup/silent.h."""
    codes = {}
    for line in (ROOT / "setup" / "silent.h").read_text().splitlines():
        match = ENUM_LINE.match(line)
        if match:
            tag = WINGET_TAG.search(match.group(3))
            codes[int(match.group(2))] = (match.group(1), tag.group(1) if tag else None)
    return codes


def words(command):
    """The command line's words as setup splits them: a word in quotes as a whole keeps its blanks."""
    return [w[1:-1] if len(w) > 1 and w[0] == w[-1] == '"' else w for w in re.findall(r'"[^"]*"|\S+', command)]


def section(text, title):
    start = text.index("## " + title)
    end = text.find("\n## ", start + 1)
    return text[start:] if end < 0 else text[start:end]


class DeploymentGuide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.guide = GUIDE.read_text()
        block = re.search(r"```yaml\n(.*?)```", section(cls.guide, "winget"), re.S)
        cls.manifest = yaml.safe_load(block.group(1))
        cls.flags, cls.valued = program_switches()
        cls.codes = exit_codes()

    def check_switch(self, word, where, placeholder=None):
        self.assertIn(word[0], "/-", f"{where}: {word!r} is not a switch")
        name, colon, value = word[1:].partition(":")
        if placeholder is not None:
            self.assertEqual(value, placeholder, f"{where}: {word!r} must pass {placeholder}")
        if colon:
            self.assertIn(name.upper(), self.valued, f"{where}: setup reads no value of /{name}")
            self.assertFalse(value.isdigit(), f"{where}: /{name}:{value} would be a log level")
        else:
            self.assertIn(name.upper(), self.flags, f"{where}: setup does not read /{name}")

    def test_the_enum_is_read(self):
        # A change to silent.h's layout must not leave the checks below with nothing to compare.
        self.assertGreaterEqual(len(self.codes), 8, self.codes)
        self.assertEqual(self.codes[1618][0], "BUSY")
        self.assertIn("DIR", self.valued)
        self.assertIn("LOG", self.valued)
        self.assertIn("SILENT", self.flags)

    def test_manifest_is_an_exe_installer_with_scope(self):
        m = self.manifest
        self.assertEqual(m.get("NestedInstallerType", m.get("InstallerType")), "exe")
        self.assertIn(m["Scope"], ("machine", "user"))
        self.assertEqual(set(m["InstallModes"]), {"silent", "silentWithProgress"})
        self.assertEqual(m["ManifestType"], "installer")
        for installer in m["Installers"]:
            self.assertIn(installer.get("Scope", m["Scope"]), ("machine", "user"))

    def test_every_switch_of_the_manifest_is_read_by_setup(self):
        placeholders = {"InstallLocation": "<INSTALLPATH>", "Log": "<LOGPATH>"}
        switch_sets = [self.manifest["InstallerSwitches"]]
        switch_sets += [i["InstallerSwitches"] for i in self.manifest["Installers"] if "InstallerSwitches" in i]
        for switches in switch_sets:
            for key, value in switches.items():
                command = words(value)
                self.assertTrue(command, key)
                for word in command:
                    self.check_switch(word, f"InstallerSwitches.{key}", placeholders.get(key))
        self.assertEqual(words(self.manifest["InstallerSwitches"]["Silent"]), ["/SILENT"])
        self.assertEqual(words(self.manifest["InstallerSwitches"]["SilentWithProgress"]), ["/PASSIVE"])

    def test_every_exit_code_is_declared_with_its_response(self):
        declared = {e["InstallerReturnCode"]: e["ReturnResponse"] for e in self.manifest["ExpectedReturnCodes"]}
        expected = {code: response for code, (name, response) in self.codes.items() if code != 0}
        self.assertEqual(declared, expected)

    def test_every_exit_code_is_documented(self):
        table = section(self.guide, "Exit codes")
        rows = {int(n) for n in re.findall(r"^\| (\d+) \|", table, re.M)}
        self.assertEqual(rows, set(self.codes))
        readme = section((ROOT / "README.md").read_text(), "Unattended installation and removal")
        for code in self.codes:
            self.assertRegex(readme, rf"\b{code}\b", f"README does not name exit code {code}")
        for tool in ("Intune", "Configuration Manager"):
            text = section(self.guide, tool)
            for code in self.codes:
                self.assertRegex(text, rf"\b{code}\b", f"{tool}: exit code {code} missing")

    def test_documented_command_lines_use_switches_setup_reads(self):
        commands = re.findall(r"`([^`\n]*[Ss]etup\.exe[^`\n]*)`", self.guide)
        self.assertGreaterEqual(len(commands), 4)
        for command in commands:
            parts = words(command)
            at = next(i for i, w in enumerate(parts) if w.lower().endswith("setup.exe"))
            rest = parts[at + 1:]
            while rest:
                word = rest.pop(0)
                if word[0] == "-" and word[1:].upper() in self.valued and rest:
                    rest.pop(0)   # "-remove <key>", "-DIR <folder>": the value is the next word
                    continue
                self.check_switch(word, command)


if __name__ == "__main__":
    unittest.main(verbosity=2)
