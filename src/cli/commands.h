// The commands of zemvista-cli. Each takes the arguments after the program
// name (the command word first) and returns the process exit status.
#pragma once

#include <QStringList>

// list KIND [ID] and parcel MAHALLE_ID ADA PARSEL
int listCommand(const QStringList &arguments);
int parcelCommand(const QStringList &arguments);
// repair IN… [-o OUT]
int repairCommand(const QStringList &arguments);
// download MAHALLE_ID ADA PARSEL FORMAT [-o DIR]
int downloadCommand(const QStringList &arguments);
// report MAHALLE_ID ADA PARSEL -o FILE.pdf [--zone ZONE]
int reportCommand(const QStringList &arguments);
// batch FILE.csv --out DIR [--formats …] [--resume] [--pace SECONDS] [--cache FILE]
int batchCommand(const QStringList &arguments);
