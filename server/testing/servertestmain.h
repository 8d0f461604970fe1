// The main of a test program that runs against the database ZEMVISTA_TEST_DATABASE names.
// Where that is PostgreSQL and PostgreSQL is not installed, the program ends with exit code 77
// before any test runs, which ctest (SKIP_RETURN_CODE) reports as skipped rather than passed.
#pragma once

#include "postgrescluster.h"
#include "serverfixture.h"

#include <QTest>

#include <cstdio>

constexpr int skippedExitCode = 77;

#define ZEMVISTA_SERVER_TEST_MAIN(TestObject)                                                \
    QTEST_MAIN_WRAPPER(                                                                      \
        TestObject,                                                                          \
        if (ServerFixture::backendFromEnvironment() == ServerFixture::Backend::Postgresql && \
            PostgresCluster::binDir().isEmpty()) {                                           \
            std::fputs("PostgreSQL is not installed: skipped\n", stderr);                    \
            return skippedExitCode;                                                          \
        } QTEST_QAPP_SETUP(QCoreApplication))
