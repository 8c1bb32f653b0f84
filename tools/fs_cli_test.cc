// zohadoop-fs run as a user runs it, through the JVM bridge and the
// reference proxies, on files in a temporary directory. The plain round trip
// of each command on every file system is tests/cluster/tool_on_every_fs.sh;
// here: the texts, exit statuses and the promises of the transfers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "end_to_end.h"
#include "zob_credentials.h"

namespace zohtool {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

using e2e::patternBytes;
using e2e::readLocal;
using e2e::writeLocal;

bool localExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Column n (1-based, as awk's $n) of every line.
std::vector<std::string> column(const std::string& text, size_t n) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> row{std::istream_iterator<std::string>(words),
                                 std::istream_iterator<std::string>()};
    out.push_back(row.size() >= n ? row[n - 1] : "");
  }
  return out;
}

class FsTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  using Env = std::vector<std::pair<std::string, std::string>>;

  ChildOptions options(Env env = {}) const {
    ChildOptions o;
    o.cwd = dir_;
    o.env = std::move(env);
    o.unset = {"ZO_LOG_LEVEL", "ZO_LOG_FILE"};
    return o;
  }
  ChildResult fs(std::vector<std::string> args, const std::string& input = "", Env env = {}) {
    ChildOptions o = options(std::move(env));
    o.input = input;
    return runChild(ZOH_FS_TOOL, args, o);
  }
  // Expects a quiet success and returns standard output.
  std::string succeeds(std::vector<std::string> args, const std::string& input = "",
                       Env env = {}) {
    const ChildResult r = fs(args, input, std::move(env));
    EXPECT_EQ(0, r.status) << args[0] << ": " << r.err;
    EXPECT_EQ("", r.err) << args[0];
    return r.out;
  }
  // Expects exit status `status` and returns standard error.
  std::string fails(std::vector<std::string> args, int status = 1, Env env = {}) {
    const ChildResult r = fs(args, "", std::move(env));
    EXPECT_EQ(status, r.status) << args[0] << ": " << r.err;
    return r.err;
  }

  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string uri(const std::string& relative) const { return "file://" + path(relative); }

  const e2e::ScratchDir scratch_{"/tmp/zohadoop-fs-test-XXXXXX"};
  const std::string dir_ = scratch_.path();
};

TEST_F(FsTool, UsageAndTest) {
  EXPECT_THAT(succeeds({"--help"}), StartsWith("Usage: zohadoop-fs [generic options] <command>"));
  const ChildResult none = fs({});
  EXPECT_EQ(2, none.status);
  EXPECT_EQ("", none.out);
  EXPECT_THAT(none.err, HasSubstr("no command given"));
  EXPECT_THAT(fails({"mv", "only-one"}, 2), HasSubstr("Usage: zohadoop-fs mv src dst"));

  writeLocal(path("empty"), "");
  writeLocal(path("full"), "x");
  const std::vector<std::tuple<const char*, const char*, int>> cases = {
      {"-e", "full", 0}, {"-e", "nothing", 1}, {"-d", ".", 0},     {"-d", "full", 1},
      {"-f", "full", 0}, {"-f", ".", 1},       {"-z", "empty", 0}, {"-z", "full", 1},
      {"-s", "full", 0}, {"-s", "empty", 1}};
  for (const auto& [flag, name, status] : cases) {
    const ChildResult r = fs({"test", flag, name});
    EXPECT_EQ(status, r.status) << flag << " " << name << ": " << r.err;
    EXPECT_EQ("", r.out + r.err);
  }
  EXPECT_EQ(2, fs({"test", "-e", "-d", "full"}).status);
}

TEST_F(FsTool, CommandTextsOnPlainPathsAndUris) {
  const std::string content = patternBytes(300 * 1024 + 17);
  writeLocal(path("local.bin"), content);
  writeLocal(path("other.bin"), "short");
  ASSERT_EQ(0, mkdir(path("d").c_str(), 0755));
  succeeds({"put", "local.bin", path("d/data.bin")});
  EXPECT_EQ("put: `" + path("d/data.bin") + "': File exists\n",
            fails({"put", "local.bin", path("d/data.bin")}));
  succeeds({"put", "-f", "other.bin", path("d/data.bin")});
  EXPECT_EQ("short", readLocal(path("d/data.bin")));
  succeeds({"put", "-f", "local.bin", path("d/data.bin")});

  const std::string ls = succeeds({"ls", "d"});
  const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(std::regex_match(
      ls, std::regex("Found 1 items\n-[-?rwx]{9}   - - - " + std::to_string(content.size()) +
                         " " + date + " d/data.bin\n")))
      << ls;
  // %Y is the file's own modification time in milliseconds.
  struct stat info {};
  ASSERT_EQ(0, ::stat(path("d/data.bin").c_str(), &info));
  const long long millis = info.st_mtim.tv_sec * 1000LL + info.st_mtim.tv_nsec / 1000000;
  EXPECT_EQ(std::to_string(millis) + "|data.bin|regular file\n",
            fs({"stat", "%Y|%n|%F", path("d/data.bin")}).out);
  EXPECT_THAT(fs({"stat", path("d/data.bin")}).out, MatchesRegex(date + ":[0-9]{2}\n"));

  succeeds({"get", path("d/data.bin"), "back.bin"});
  EXPECT_THAT(fails({"get", path("d/data.bin"), "back.bin"}), HasSubstr("`back.bin': File exists"));
  // Into a directory: under the source's name.
  ASSERT_EQ(0, mkdir(path("into").c_str(), 0755));
  succeeds({"get", path("d/data.bin"), "into"});
  EXPECT_EQ(content, readLocal(path("into/data.bin")));
  EXPECT_EQ("copyFromLocal: `" + path("typo/x.bin") + "': No such file or directory\n",
            fails({"copyFromLocal", path("other.bin"), path("typo/x.bin")}));
  EXPECT_FALSE(localExists(path("typo")));
  EXPECT_EQ("cat: `" + path("absent.txt") + "': No such file or directory\n",
            fails({"cat", path("absent.txt")}));

  // Items of a URI reach the stream; a name that needs escaping is typed plainly.
  succeeds({"put", "-", uri("in.txt?buffer-size=7")}, "line one\nline two\n");
  EXPECT_EQ("line one\nline two\n", fs({"-cat", uri("in.txt") + "?buffer-size=3"}).out);
  EXPECT_THAT(fs({"ls", uri("")}).out, HasSubstr(" " + uri("in.txt") + "\n"));
  writeLocal(path("with space#1.txt"), "x");
  EXPECT_EQ("x", fs({"cat", path("with space#1.txt")}).out);

  EXPECT_EQ("mkdir: `" + path("a/b") + "': No such file or directory\n",
            fails({"mkdir", path("a/b")}));
  EXPECT_FALSE(localExists(path("a")));
  EXPECT_THAT(fails({"mkdir", path("d")}), HasSubstr("File exists"));
  succeeds({"mkdir", "-p", path("d")});
  // mv onto a directory goes into it, onto a file it refuses.
  succeeds({"mv", path("other.bin"), path("into")});
  EXPECT_EQ("short", readLocal(path("into/other.bin")));
  EXPECT_THAT(fails({"mv", path("local.bin"), path("into/other.bin")}),
              HasSubstr("`" + path("into/other.bin") + "': File exists"));
  EXPECT_THAT(fails({"mv", path("nothing"), path("into")}), HasSubstr("No such file or directory"));

  EXPECT_EQ("rm: `" + path("into") + "': Is a directory\n", fails({"rm", path("into")}));
  EXPECT_EQ("Deleted " + path("into/other.bin") + "\n", succeeds({"rm", path("into/other.bin")}));
  EXPECT_THAT(fails({"rm", path("into/other.bin")}), HasSubstr("No such file or directory"));
  EXPECT_EQ("", succeeds({"rm", "-f", path("into/other.bin")}));
}

// A transfer either completes under its final name or leaves nothing there:
// a full disk (here a file size limit), a Ctrl-C, or a copy onto its own
// source must never cost the bytes already at the destination.
TEST_F(FsTool, TransfersNeverLoseTheDestinationOrTheirSource) {
  writeLocal(path("a.txt"), "precious");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", "-f", "a.txt", "a.txt"},
        {"put", "-f", path("a.txt"), uri("a.txt")},
        {"get", "-f", uri("a.txt"), "."},
        {"copyFromLocal", "-f", "a.txt", uri("")},
        {"copyToLocal", "-f", path("a.txt"), path("a.txt")}}) {
    EXPECT_THAT(fails(args), HasSubstr("are the same file")) << args[0] << " " << args[3];
    EXPECT_EQ("precious", readLocal(path("a.txt")));
  }

  // Writes beyond 256 KiB fail (EFBIG) in the child and in its JVM.
  const auto limited = [this](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "ulimit -f 256; trap '' XFSZ; exec \"$0\" \"$@\"",
                               ZOH_FS_TOOL});
    return runChild("/bin/sh", args, options());
  };
  writeLocal(path("big.bin"), patternBytes(1 << 20));
  EXPECT_EQ(1, limited({"put", "-f", "big.bin", path("a.txt")}).status);
  EXPECT_EQ(1, limited({"put", "big.bin", path("new.bin")}).status);
  EXPECT_EQ(1, limited({"get", uri("big.bin"), path("got.bin")}).status);
  EXPECT_EQ("precious", readLocal(path("a.txt")));
  for (const char* name : {"a.txt._COPYING_", "new.bin", "new.bin._COPYING_", "got.bin",
                           "got.bin._COPYING_"})
    EXPECT_FALSE(localExists(path(name))) << name;

  ChildOptions interrupt = options();
  interrupt.input = "partial";
  interrupt.interruptOnceExists = path("a.txt._COPYING_");
  const ChildResult interrupted =
      runChild(ZOH_FS_TOOL, {"put", "-f", "-", path("a.txt")}, interrupt);
  EXPECT_EQ(130, interrupted.status) << interrupted.err;
  EXPECT_EQ("precious", readLocal(path("a.txt")));
  EXPECT_FALSE(localExists(path("a.txt._COPYING_")));
}

TEST_F(FsTool, HadoopShellCommandsAndListingOptions) {
  ASSERT_EQ(0, mkdir(path("d").c_str(), 0755));
  ASSERT_EQ(0, mkdir(path("d/sub").c_str(), 0755));
  writeLocal(path("d/a.txt"), "abc");
  writeLocal(path("d/b.bin"), patternBytes(5000));
  writeLocal(path("d/sub/c"), "z");
  const timespec newest[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path("d/a.txt").c_str(), newest, 0));

  using Names = std::vector<std::string>;
  EXPECT_EQ((Names{"d/a.txt", "d/b.bin", "d/sub", "d/sub/c"}),
            column(succeeds({"ls", "-R", "d"}), 8));
  EXPECT_EQ((Names{"", "d/sub", "d/a.txt", "d/b.bin"}), column(fs({"ls", "-S", "-r", "d"}).out, 8));
  EXPECT_EQ("d/a.txt", column(fs({"ls", "-t", "d"}).out, 8).at(1));
  EXPECT_THAT(fs({"ls", "-h", "d"}).out, HasSubstr(" 4.9 K "));
  EXPECT_EQ((Names{"d"}), column(fs({"ls", "-d", "d"}).out, 8));
  EXPECT_EQ((Names{"d/a.txt"}), column(fs({"ls", "d/*.t?t"}).out, 8));
  EXPECT_EQ("z", fs({"cat", "d/s*/[a-c]"}).out);
  // Alternatives, nested, across '/', literal ones kept only when they exist.
  EXPECT_EQ((Names{"d/a.txt", "d/sub/c"}),
            column(fs({"ls", "d/{a.*,s{u,x}b/c,absent}"}).out, 8));
  EXPECT_THAT(fs({"ls", "d/{a"}).err, HasSubstr("unclosed '{'"));
  EXPECT_EQ((Names{"5004"}), column(fs({"du", "-s", "d"}).out, 1));
  EXPECT_EQ((Names{"3", "5000", "1"}), column(fs({"du", "d"}).out, 1));
  const std::string count = fs({"count", "-v", "d"}).out;
  EXPECT_EQ((Names{"DIR_COUNT", "2"}), column(count, 1));
  EXPECT_EQ((Names{"FILE_COUNT", "3"}), column(count, 2));
  EXPECT_EQ((Names{"CONTENT_SIZE", "5004"}), column(count, 3));
  EXPECT_EQ((Names{"PATHNAME", "d"}), column(count, 4));

  succeeds({"cp", "d/a.txt", "d/copy.txt"});
  succeeds({"cp", "d/sub", "sub2"});
  EXPECT_EQ("z", readLocal(path("sub2/c")));
  EXPECT_THAT(fs({"cp", "d", "d/sub"}).err, HasSubstr("`d' cannot be copied onto or into itself"));
  succeeds({"appendToFile", "-", "d/copy.txt"}, "def");
  EXPECT_EQ("abcdef", readLocal(path("d/copy.txt")));
  succeeds({"getmerge", "-nl", "d/sub", "merged"});
  EXPECT_EQ("z\n", readLocal(path("merged")));
  const std::string numbers = patternBytes(3000);
  writeLocal(path("n"), numbers);
  EXPECT_EQ(numbers.substr(0, 1024), fs({"head", "n"}).out);
  EXPECT_EQ(numbers.substr(3000 - 1024), fs({"tail", "file:" + path("n")}).out);

  succeeds({"touchz", "d/empty"});
  EXPECT_EQ("", readLocal(path("d/empty")));
  EXPECT_THAT(fs({"touchz", "d/a.txt"}).err, HasSubstr("`d/a.txt': Not a zero-length file"));
  EXPECT_THAT(fs({"rmdir", "d/sub"}).err, HasSubstr("`d/sub': Directory is not empty"));
  ASSERT_EQ(0, mkdir(path("d/gone").c_str(), 0755));
  succeeds({"rmdir", "d/gone"});
  EXPECT_FALSE(localExists(path("d/gone")));
  EXPECT_EQ(0, fs({"rm", "-skipTrash", "d/empty"}).status);

  // Directories both ways, under the temporary name until complete.
  succeeds({"put", "d", uri("up")});
  EXPECT_EQ("z", readLocal(path("up/sub/c")));
  succeeds({"get", uri("up"), "down"});
  EXPECT_EQ("abc", readLocal(path("down/a.txt")));
  EXPECT_FALSE(localExists(path("down._COPYING_")));
  EXPECT_EQ("- - -\n", fs({"stat", "%x %X %g", "d/a.txt"}).out);
}

TEST_F(FsTool, ErrorsAPersonCanActOn) {
  // The Java side's own sentence; its catalogue prefix only with -v.
  const std::vector<std::string> cluster = {"-fs", "hdfs://nn.invalid:8020", "ls", "/"};
  EXPECT_THAT(fails(cluster), StartsWith("ls: Cannot connect to the file system "
                                         "'hdfs://nn.invalid:8020': cannot reach the cluster"));
  std::vector<std::string> verbose = cluster;
  verbose.insert(verbose.begin(), "-v");
  EXPECT_THAT(fs(verbose).err, HasSubstr("ls: [Hadoop Client 1725] Proxy method"));

  // Under a directory its user may not read: permission denied, not absence.
  ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, mkdir(path("locked").c_str(), 0700));
  writeLocal(path("locked/f"), "x");
  const auto asNobody = [this](std::vector<std::string> args) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", ZOH_FS_TOOL});
    return runChild("/usr/bin/setpriv", args, options());
  };
  const ChildResult denied = asNobody({"cat", "locked/f"});
  EXPECT_EQ(1, denied.status);
  EXPECT_THAT(denied.err, AllOf(HasSubstr("permission denied"), Not(HasSubstr("No such file"))));
  EXPECT_EQ(2, asNobody({"test", "-e", "locked/f"}).status);
  EXPECT_EQ(1, asNobody({"test", "-e", "absent"}).status);

  // The error names the part to correct; a password never shows.
  const std::pair<std::string, std::string> badUris[] = {
      {"file://u:pw@host:99999/x",
       "file://u:***@host:99999/x': not a valid Hadoop URI or path: the port \"99999\" is not "
       "a number from 0 to 65535"},
      {"/x?buffer-size=0", "buffer-size \"0\" is not a positive number"},
      {"file://alice:s3cretpw@localhost" + path("absent"), "No such file"}};
  for (const auto& [bad, why] : badUris) {
    EXPECT_THAT(fails({"ls", bad}), AllOf(StartsWith("ls: `"), HasSubstr(why),
                                          Not(HasSubstr("pw"))));
  }

  // A credential name the store does not hold is named; one it holds is used.
  writeLocal(path("store"), "known\talice\t" + zobSubjectEncodePW("secret").str() + "\n");
  const Env store = {
      {"ZOB_CREDENTIAL_STORE", path("store")}};
  EXPECT_EQ("ls: `" + path("") + "': no credential 'nosuch' in the credential store " +
                path("store") + "\n",
            fails({"ls", path("?credential=nosuch")}, 1, store));
  EXPECT_EQ(0, fs({"ls", path("?credential=known")}, "", store).status);
  EXPECT_THAT(fails({"ls", path("?credential=known")}),
              HasSubstr("the credential 'known' cannot be looked up"));
}

TEST_F(FsTool, ConfigurationUserAndLogLinesReachTheJavaSide) {
  // A resource that points the default file system at a cluster: the Java side
  // must have read it to refuse (a key/value does so in the -fs case above).
  writeLocal(path("site.xml"),
             "<configuration><property><name>fs.defaultFS</name>"
             "<value>hdfs://from-conf.invalid:8020</value></property></configuration>");
  EXPECT_THAT(fails({"-conf", "site.xml", "stat", "/"}), HasSubstr("hdfs://from-conf.invalid:8020"));
  writeLocal(path("broken.xml"), "<configuration><property>");
  EXPECT_THAT(fails({"-conf", "broken.xml", "test", "-e", "/"}, 2), HasSubstr(path("broken.xml")));
  EXPECT_THAT(fails({"-conf", "absent.xml", "ls", "/"}, 2),
              HasSubstr("-conf: cannot read 'absent.xml'"));

  writeLocal(path("f"), "abc");
  EXPECT_EQ("abc", succeeds({"-user", "bob", "cat", uri("f")}));
  succeeds({"-user", "bob", "test", "-f", path("f")});

  succeeds({"test", "-e", "/"});
  const ChildResult verbose = fs({"-v", "test", "-e", "/"});
  EXPECT_EQ(0, verbose.status);
  EXPECT_THAT(verbose.err, HasSubstr("INFO  ZO.Hadoop.HDFS"));
  EXPECT_THAT(verbose.err, HasSubstr("Checking for existence of HDFS entity /."));
}

TEST_F(FsTool, ProgressBarOnATerminalOnly) {
  writeLocal(path("big.bin"), patternBytes(8 << 20));
  const Env soon = {{"ZOH_PROGRESS_DELAY_MS", "0"}};
  succeeds({"put", "big.bin", path("copy1.bin")}, "", soon);

  ChildOptions terminal = options(soon);
  terminal.unset = {"ZO_LOG_LEVEL"};
  const ChildResult onTerminal =
      runChildOnTerminal(ZOH_FS_TOOL, {"put", "big.bin", path("copy2.bin")}, terminal);
  EXPECT_EQ(0, onTerminal.status) << onTerminal.err;
  EXPECT_THAT(onTerminal.err, HasSubstr("big.bin  100% ["));
  EXPECT_THAT(onTerminal.err, HasSubstr("8.0 MiB / 8.0 MiB"));
  EXPECT_EQ(readLocal(path("big.bin")), readLocal(path("copy2.bin")));
}

// The steps themselves run on every file system in tool_on_every_fs.sh.
TEST_F(FsTool, TourLeavesNothingBehindAndSaysWhyItCannotStart) {
  ChildOptions tourOptions;
  tourOptions.env = {{"TMPDIR", dir_}};
  tourOptions.unset = {"ZO_LOG_LEVEL"};
  const ChildResult tour = runChild(ZOH_TOUR_TOOL, {}, tourOptions);
  EXPECT_EQ(0, tour.status) << tour.out << tour.err;
  EXPECT_THAT(tour.out, HasSubstr("all 1048699 bytes match"));
  EXPECT_THAT(tour.out, HasSubstr("Tour complete: all 10 steps checked out.\n"));
  EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()));

  tourOptions.env.emplace_back("ZOH_PROXY_HOME", path("no-proxies"));
  const ChildResult broken = runChild(ZOH_TOUR_TOOL, {}, tourOptions);
  EXPECT_EQ(1, broken.status);
  EXPECT_THAT(broken.out, AllOf(HasSubstr("tour: cannot start: "), HasSubstr("no-proxies")));
  EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()));
}

}  // namespace
}  // namespace zohtool
