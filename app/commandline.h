#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "cad/importcommand.h"

// What the command line asks for. Parsing never ends the program: unless the action is Run,
// the caller prints the text (help and version on standard output, an error on standard error)
// and ends with the exit code, before any window exists.
struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
public:
    enum class Action { Run, Help, Version, Error, Import };
    Action action = Action::Run;
    QString workbook; // absolute path of the workbook to open at start; empty for none
    QString text;     // help or version text, or the one error line
    int exitCode = 0;
    ImportOptions import; // for Import: --import PLACEMENT [--bom BOM] [--board DESIGN] [--side top|bottom] --output WORKBOOK [--force]
};

inline constexpr int kCommandLineErrorExit = 2;

// arguments as QCoreApplication::arguments() gives them, the program first.
CommandLine ParseCommandLine(const QStringList &arguments);

// "ketrin 1.0.0.1", followed by the checkout's `git describe` when built from one.
QString VersionText();
