// varnel-batch (Linux): interrupts, a full disk and the continued run.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;
using local::Fault;

namespace {

// Interrupts the program at a known point k of ten values and checks that the file, standard
// output and the service agree on k. The pause rows wait for the k-th printed line, the request
// row for the k-th request to reach the service; there the reply is awaited and its line written
// before the program ends.
TEST_F(CliTest, AnInterruptStopsAfterTheCurrentLineAndTellsHowToContinue) {
    const QString import = ImportFile(TenAddresses());
    const struct {
        const char* label;
        int signal;
        bool duringRequest; // the k-th value's request, else the pause after the k-th value
        int k;
        // 128 plus the signal number, as a shell reports it: SIGINT is 2, SIGTERM is 15.
        int exitCode;
    } cases[] = {
        {"SIGINT in the pause", SIGINT, false, 1, 130},
        {"SIGTERM in the pause", SIGTERM, false, 1, 143},
        {"SIGINT in a request", SIGINT, true, 3, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A file per row (结果0, 结果1, 结果2), or the second row would meet the unfinished batch of the
        // first in its result file.
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        service_->ClearFault();
        service_->ClearRequests();
        if (c.duringRequest) {
            service_->SetSlowDelay(std::chrono::milliseconds(1500));
            // Lets k - 1 lookups pass and slows the next one: for k = 3 two are answered at once
            // and the third after 1500 ms, time enough to send the signal.
            service_->SetFault(Fault::Slow, "/pcbatch/query_", c.k - 1, 1);
        }
        // A pause far longer than the test waits: an interrupt must end it at once.
        const int delayMs = c.duringRequest ? 10 : 30000;
        QProcess process;
        Start(process,
              QStringList{QStringLiteral("--delay"), QString::number(delayMs)} + DemoLogin() +
                  QStringList{import, result},
              kDemoPasswordLine);
        QByteArray out;
        if (c.duringRequest)
            ASSERT_TRUE(WaitForLookups(*service_, c.k));
        else
            ASSERT_TRUE(WaitForLines(process, c.k, out));
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        Finished run = Collect(process);
        // WaitForLines has taken these lines out of the process's buffer; without them the count
        // below would fall short.
        run.out.prepend(out);

        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        // Far below the 30 second pause, so an end in time shows that the pause was cut short. The
        // request row gets more because the slow reply is waited for.
        EXPECT_LT(stopping.elapsed(), c.duringRequest ? 10000 : 5000);
        const QStringList lines = ResultLines(result);
        ASSERT_EQ(lines.size(), c.k);
        for (int i = 0; i < c.k; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("10.0.0.%1 - ").arg(i + 1)));
        EXPECT_EQ(Lookups(), static_cast<std::size_t>(c.k)) << "a request after the interrupt";
        EXPECT_EQ(run.out.count('\n'), c.k);
        EXPECT_TRUE(run.Err().contains(
            QStringLiteral("已中断：第 %1 个数据（共 10 个）的结果已写入").arg(c.k)))
            << run.Err().toStdString();
        // The -- before the file names keeps a name that starts with a dash from being read as an
        // option.
        EXPECT_TRUE(run.Err().contains(QStringLiteral("--continue -- ") + import + u' ' + result))
            << run.Err().toStdString();
    }
}

// Stopped in the pause after the last value, however: the batch is finished. The next start
// is refused without --restart, with --continue as with neither option, and nothing is paid.
TEST_F(CliTest, AStopInTheLastPauseLeavesAFinishedBatchThatIsNotRunAgain) {
    const QStringList values = TenAddresses().mid(0, 3);
    const QString import = ImportFile(values);
    const struct {
        const char* label;
        int signal;
        // -1 stands for an end by the signal itself: SIGKILL cannot be caught, so there is neither
        // an exit code nor a message to check.
        int exitCode;
    } cases[] = {
        {"SIGINT", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        {"SIGKILL", SIGKILL, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString result = File(QStringLiteral("结果_%1.txt").arg(QLatin1String(c.label)));
        const QStringList files{import, result};
        service_->ClearRequests();
        QProcess process;
        // Two seconds leave room for the checks and the signal between the last printed line and
        // the normal end of the program.
        Start(process,
              QStringList{QStringLiteral("--delay"), QStringLiteral("2000")} + DemoLogin() + files,
              kDemoPasswordLine);
        QByteArray out;
        ASSERT_TRUE(WaitForLines(process, 3, out));
        // Read while the child still runs: the line must be in the file by the time it is seen on
        // standard output, or a SIGKILL now could lose a paid result.
        ASSERT_EQ(ResultLines(result).size(), 3);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        const Finished stopped = Collect(process);
        if (c.exitCode >= 0) {
            EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.Err().toStdString();
            EXPECT_TRUE(stopped.Err().contains(
                QStringLiteral("已中断：本批全部 3 个数据的结果都已写入结果文件，无需继续查询。")))
                << stopped.Err().toStdString();
            EXPECT_FALSE(stopped.Err().contains(QStringLiteral("--continue")))
                << stopped.Err().toStdString();
        } else {
            EXPECT_TRUE(stopped.crashed);
        }
        EXPECT_EQ(Lookups(), 3u);
        const QByteArray lines = ReadBytes(result);

        for (const QStringList& options :
             {QStringList{QStringLiteral("--continue")}, QStringList{}}) {
            SCOPED_TRACE(options.join(u' ').toStdString());
            service_->ClearRequests();
            // In the SIGKILL row the program could save nothing on its way out, so what makes it
            // refuse here must have been on disk before the signal.
            const Finished next = Run(options + DemoLogin() + files, kDemoPasswordLine);
            EXPECT_EQ(next.exitCode, batch::kUsageOrInput) << next.Err().toStdString();
            EXPECT_TRUE(next.Err().contains(
                QStringLiteral("结果文件中已有本批全部 3 个数据的查询结果，没有再次查询。")))
                << next.Err().toStdString();
            EXPECT_EQ(Lookups(), 0u);
            EXPECT_EQ(ReadBytes(result), lines);
        }
    }
}

// A disk that fills up inside the third line: the file keeps its whole lines, and --continue
// goes on after them without gluing a line to cut bytes.
TEST_F(CliTest, AFullDiskLeavesNoCutLineAndTheContinueGoesOnAfterTheWholeLines) {
    const QStringList values = Mobiles(5);
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    // The batch appends to a file that already has 100 lines; they must come through both runs
    // unchanged.
    const QByteArray earlier =
        AnsiLines(QStringList(100, QStringLiteral("早先的结果，留在文件里")));
    WriteBytes(result, earlier);
    // Room for the two lines and part of the third ("13800138003-" and half of "中").
    const auto limit =
        static_cast<rlim_t>(earlier.size() + AnsiLines(MobLines(values.mid(0, 2))).size() + 13);
    const QStringList start = QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                              DemoLogin() + QStringList{import, result};
    QProcess process;
    // Runs in the child between fork and exec, so the test process keeps its own limits. An
    // ignored signal stays ignored across exec, and a write past the limit then fails with an
    // error instead of killing the program. Standard output is a pipe and not subject to the
    // limit, which is how the third line still gets out.
    process.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bytes{};
        ::getrlimit(RLIMIT_FSIZE, &bytes);
        bytes.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &bytes);
    });
    Start(process, start, kDemoPasswordLine);
    const Finished full = Collect(process);
    EXPECT_EQ(full.exitCode, batch::kResultFileFailed) << full.Err().toStdString();
    EXPECT_TRUE(full.Err().contains(QStringLiteral("的结果只在标准输出中")))
        << full.Err().toStdString();
    // The bytes of the third line that fitted are gone again, so the file ends with the second
    // line's CRLF.
    EXPECT_EQ(ReadBytes(result), earlier + AnsiLines(MobLines(values.mid(0, 2))));

    service_->ClearRequests();
    const Finished continued =
        Run(QStringList{QStringLiteral("--continue")} + start, kDemoPasswordLine);
    EXPECT_EQ(continued.exitCode, batch::kAllDone) << continued.Err().toStdString();
    // The third value is looked up again, since its line is not in the file: values 3, 4 and 5
    // make 3.
    EXPECT_EQ(Lookups(), 3u);
    EXPECT_EQ(ReadBytes(result), earlier + AnsiLines(MobLines(values)));
}

// A result file that no longer holds what the batch's last run wrote there (here cut bytes
// after its lines) is never started again at value 1 unasked: only --restart does it.
TEST_F(CliTest, AResultFileThatDoesNotMatchItsRecordIsStartedAgainOnlyWithRestart) {
    const QStringList values = Mobiles(5);
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    const QStringList start = QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                              DemoLogin() + QStringList{import, result};
    // Two points for five values end the first run early, which leaves a record of an unfinished
    // batch to compare the file with.
    service_->SetPoints(local::kDemoMobile, 2);
    ASSERT_EQ(Run(start, kDemoPasswordLine).exitCode, batch::kStoppedByService);
    service_->SetPoints(local::kDemoMobile, 100);
    // 13 bytes: the 12 of "13800138004-" and the first byte of "中", an unfinished line after the
    // batch's own.
    WriteBytes(result, ReadBytes(result) + EncodeAnsi(QStringLiteral("13800138004-中")).left(13));
    const QByteArray changed = ReadBytes(result);
    const QString refusal =
        QStringLiteral("结果文件与本批上次查询时写入的结果不符，无法从中断处继续，没有查询。"
                       "如需从第 1 个数据开始查询（会再次使用查询点数），请加上 --restart。");
    // --restart comes last because it changes the file; the two rows before it compare with
    // `changed` and need it as it was.
    const struct {
        const char* label;
        QStringList options;
        int exitCode;
        std::size_t lookups;
        QString says;
    } cases[] = {
        {"--continue", {"--continue"}, batch::kUsageOrInput, 0, refusal},
        {"neither, no terminal", {}, batch::kUsageOrInput, 0, refusal},
        {"--restart", {"--restart"}, batch::kAllDone, 5, QStringLiteral("→ 是（--restart）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        const Finished run = Run(c.options + start, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        if (c.lookups == 0) {
            EXPECT_EQ(ReadBytes(result), changed);
            EXPECT_TRUE(service_->Requests().empty()) << "refused after the login";
        }
    }
}

// Ctrl-C or SIGTERM while --export writes: it stops with the interrupt's exit code and the
// older workbook stays. A killed export's scratch folder is removed by the next export.
TEST_F(CliTest, AnExportStopsOnAnInterruptAndKeepsTheOlderWorkbook) {
    const QString small = File(QStringLiteral("少.txt"));
    WriteBytes(small, AnsiLines({QStringLiteral("110101-北京市东城区")}));
    // Big enough for the export to take a while after its scratch folder is made.
    const QString big = File(QStringLiteral("多.txt"));
    QByteArray lines;
    // The counter is padded to 8 digits, so each line has an 11-digit number of its own: i = 42
    // gives 13800000042.
    for (int i = 0; i < 300000; ++i)
        lines += EncodeAnsi(
            QStringLiteral("138%1-中国移动-广东-广州\r\n").arg(i, 8, 10, QLatin1Char('0')));
    WriteBytes(big, lines);
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    // A temporary folder of the test's own, so the scratch folders counted belong to its exports
    // alone.
    const QString temp = File(QStringLiteral("临时"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const auto scratchFolders = [&] {
        return QDir(temp).entryList({QStringLiteral("varnel-export-*")},
                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const auto exportBig = [&](QProcess& process) {
        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        // Set by hand because Start would put ChildEnvironment in its place, without this TMPDIR.
        process.setProcessEnvironment(environment);
        process.start(Program(), {QStringLiteral("--export"), big, workbook});
        ASSERT_TRUE(process.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        // The scratch folder shows that the export has begun. The loop also ends when the program
        // does, so an export that is over too soon fails the assertion below without the full
        // wait.
        while (scratchFolders().isEmpty() && waited.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(2);
        ASSERT_FALSE(scratchFolders().isEmpty()) << "no export under way";
    };
    // SIGKILL has to be last: the folder it leaves would make the wait in exportBig return at once
    // for a later row, and that row's check for no folders would fail.
    const struct {
        const char* label;
        int signal;
        int exitCode;
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGKILL", SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(Run({QStringLiteral("--export"), small, workbook}).exitCode, batch::kAllDone);
        const QByteArray older = ReadBytes(workbook);
        QProcess process;
        exportBig(process);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        const Finished stopped = Collect(process);
        EXPECT_EQ(ReadBytes(workbook), older);
        if (c.exitCode < 0) {
            EXPECT_TRUE(stopped.crashed);
            EXPECT_EQ(scratchFolders().size(), 1); // left behind
        } else {
            EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.Err().toStdString();
            EXPECT_TRUE(stopped.Err().contains(
                QStringLiteral("已中断，没有导出 Excel 表格，原有的文件保持不变。")))
                << stopped.Err().toStdString();
            EXPECT_TRUE(scratchFolders().isEmpty());
        }
    }
    // The next export takes the killed one's folder away, and leaves none of its own.
    QProcess process;
    // Same TMPDIR as the killed export, or this one would not come across its folder.
    process.setProcessEnvironment([&] {
        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        return environment;
    }());
    process.start(Program(), {QStringLiteral("--export"), small, workbook});
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_EQ(Collect(process).exitCode, batch::kAllDone);
    EXPECT_TRUE(scratchFolders().isEmpty()) << scratchFolders().join(u' ').toStdString();
}

// Two SIGINTs during the third value's request: after the first the program still waits for the
// reply, after the second it gives the request up. The third value has then been sent without
// getting a line, hence 3 lookups and 2 lines.
TEST_F(CliTest, ASecondInterruptAbandonsTheRequestAtOnceAndKeepsTheLinesBeforeIt) {
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    // Much longer than the 5 seconds allowed below, so the reply cannot be what ends the run.
    service_->SetSlowDelay(std::chrono::milliseconds(20000));
    service_->SetFault(Fault::Slow, "/pcbatch/query_", 2, 1);
    QProcess process;
    Start(process,
          QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
              QStringList{import, result},
          kDemoPasswordLine);
    ASSERT_TRUE(WaitForLookups(*service_, 3));
    QElapsedTimer stopping;
    stopping.start();
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Signals of the same kind do not queue: sent too close together, two SIGINTs may arrive as
    // one.
    QThread::msleep(200);
    EXPECT_EQ(process.state(), QProcess::Running) << "the first interrupt waits for the reply";
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const Finished run = Collect(process);
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.Err().contains(QStringLiteral("再次收到中断"))) << run.Err().toStdString();
    EXPECT_TRUE(run.Err().contains(QStringLiteral("--continue"))) << run.Err().toStdString();
    EXPECT_EQ(ResultLines(result).size(), 2);
    EXPECT_EQ(Lookups(), 3u);
    service_->ClearFault();
}

// Interrupted during the k-th value's request (counted over the whole list), then continued
// with the command it printed, interrupted again, and continued to the end: each run sends only
// the values after the last line, and each message names a value by its place in the list.
TEST_F(CliTest, AContinuedRunSendsOnlyTheValuesAfterTheLastLineAndNamesThemByTheirPlace) {
    const QStringList values = TenAddresses();
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    // Starts the program, interrupts it while the `slowLookup`-th request of this run is out
    // (none: lets it finish) and gives what it printed.
    const auto run = [&](const QStringList& words, std::optional<int> slowLookup) {
        // Reset for each run, so slowLookup and the recorded requests count from this run's first
        // lookup: 2 in a run that starts at the 5th value slows the 6th.
        service_->ClearFault();
        service_->ClearRequests();
        if (slowLookup) {
            service_->SetSlowDelay(std::chrono::milliseconds(1000));
            service_->SetFault(Fault::Slow, "/pcbatch/query_", *slowLookup - 1, 1);
        }
        QProcess process;
        process.setProcessEnvironment(ChildEnvironment());
        process.setWorkingDirectory(root_.path());
        // The words are passed on unchanged, without WithService, so a command the program printed
        // has to lead to the same service by itself.
        process.start(Program(), words);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(kDemoPasswordLine);
        process.waitForBytesWritten(10000);
        process.closeWriteChannel();
        if (slowLookup) {
            EXPECT_TRUE(WaitForLookups(*service_, *slowLookup));
            EXPECT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        }
        return Collect(process);
    };
    // The command a run printed, as printed, without the program.
    const auto continueWords = [&](const Finished& interrupted) {
        const QString err = interrupted.Err();
        const qsizetype at = err.indexOf(QStringLiteral("继续查询："));
        EXPECT_GE(at, 0) << err.toStdString();
        // Skips the 5 characters of "继续查询：" and takes the rest of that line; splitCommand keeps a
        // double-quoted path with spaces as one word.
        QStringList words = QProcess::splitCommand(err.mid(at + 5).section(u'\n', 0, 0));
        EXPECT_FALSE(words.isEmpty());
        EXPECT_EQ(words.value(0), Program());
        return words.mid(1);
    };
    const auto sent = [&](int from, int to) {
        std::vector<std::string> bodies;
        for (int i = from; i < to; ++i)
            bodies.push_back(PathOf(LookupKind::ip) + " ip=" + values[i].toStdString());
        return bodies;
    };
    const auto says = [](const Finished& run, const QString& text) {
        EXPECT_TRUE(run.Err().contains(text)) << run.Err().toStdString();
    };

    const Finished first =
        run(WithService(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                        QStringList{import, result}),
            4);
    ASSERT_EQ(first.exitCode, 130) << first.Err().toStdString();
    ASSERT_EQ(ResultLines(result).size(), 4) << first.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(0, 4));
    says(first, QStringLiteral("已中断：第 4 个数据（共 10 个）的结果已写入结果文件"));

    // Asked whether to go on, with no terminal to answer: told how to choose, nothing sent.
    const Finished unanswered =
        run(WithService(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                        QStringList{import, result}),
            std::nullopt);
    // Standard input is a pipe that holds the password, so nobody can answer the question.
    EXPECT_EQ(unanswered.exitCode, batch::kUsageOrInput);
    says(unanswered,
         QStringLiteral("没有终端可以回答上面的问题。请加上 --continue 从中断处继续查询，"
                        "或加上 --restart 从第 1 个数据重新开始查询。"));
    EXPECT_TRUE(LookupBodies().empty());
    ASSERT_EQ(ResultLines(result).size(), 4);

    // Continued from the 5th value, interrupted during the 6th.
    const Finished second = run(continueWords(first), 2);
    ASSERT_EQ(second.exitCode, 130) << second.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(4, 6));
    ASSERT_EQ(ResultLines(result).size(), 6);
    says(second, QStringLiteral("已中断：第 6 个数据（共 10 个）的结果已写入结果文件"));
    // 4 lines from the first run and 2 from this one: 6 of 10, counted over the list and not over
    // this run's six values.
    says(second, QStringLiteral("进度 6/10（60%）"));

    // Uses the command printed by a run that was itself continued, so that one must be as complete
    // as the first.
    const Finished third = run(continueWords(second), std::nullopt);
    EXPECT_EQ(third.exitCode, batch::kAllDone) << third.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(6, 10));
    says(third, QStringLiteral("进度 10/10（100%）"));
    const QStringList lines = ResultLines(result);
    // Ten lines in the order of the values after three runs that sent something: none missing,
    // none twice.
    ASSERT_EQ(lines.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(values[i] + QStringLiteral(" - ")));
}

} // namespace
