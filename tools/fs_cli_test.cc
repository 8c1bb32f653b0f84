// zohadoop-fs run as a user runs it, through the JVM bridge and the
// reference proxies, on files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "zob_credentials.h"

namespace zohtool {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

std::string readLocal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeLocal(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool localExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool localIsDir(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Bytes with zeros and every other value, so that text handling would show.
std::string binaryContent(size_t size) {
  std::string data(size, '\0');
  uint32_t state = 12345;
  for (auto& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return data;
}

class FsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zohadoop-fs-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
  }

  ChildResult fs(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    ChildOptions options;
    options.cwd = dir_;
    options.input = input;
    options.env = std::move(env);
    options.unset = {"ZO_LOG_LEVEL", "ZO_LOG_FILE"};
    return runChild(ZOH_FS_TOOL, args, options);
  }

  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string uri(const std::string& relative) const { return "file://" + path(relative); }

  std::string dir_;
};

// A run that must succeed quietly.
#define EXPECT_OK(result)                                 \
  do {                                                    \
    const ChildResult& r_ = (result);                     \
    EXPECT_EQ(0, r_.status) << "stderr: " << r_.err;      \
    EXPECT_EQ("", r_.err);                                \
  } while (0)

TEST_F(FsTool, HelpAndUsage) {
  const ChildResult help = fs({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  EXPECT_THAT(help.out, StartsWith("Usage: zohadoop-fs [generic options] <command>"));
  for (const char* name : {"mkdir [-p]", "test -e|", "stat [format]", "-D key=value", "--verbose"})
    EXPECT_THAT(help.out, HasSubstr(name));

  const ChildResult none = fs({});
  EXPECT_EQ(2, none.status);
  EXPECT_EQ("", none.out);
  EXPECT_THAT(none.err, HasSubstr("no command given"));

  const ChildResult unknown = fs({"chmod", "755", "/x"});
  EXPECT_EQ(2, unknown.status);
  EXPECT_THAT(unknown.err, HasSubstr("unknown command 'chmod'"));

  const ChildResult missingOperand = fs({"mv", "only-one"});
  EXPECT_EQ(2, missingOperand.status);
  EXPECT_THAT(missingOperand.err, HasSubstr("Usage: zohadoop-fs mv src dst"));
}

TEST_F(FsTool, PutListCatGetRoundTripOnPlainPaths) {
  const std::string content = binaryContent(300 * 1024 + 17);
  writeLocal(path("local.bin"), content);
  EXPECT_OK(fs({"mkdir", "-p", path("d/sub")}));
  EXPECT_TRUE(localIsDir(path("d/sub")));

  EXPECT_OK(fs({"put", "local.bin", path("d/data.bin")}));
  EXPECT_EQ(content, readLocal(path("d/data.bin")));

  const ChildResult again = fs({"put", "local.bin", path("d/data.bin")});
  EXPECT_EQ(1, again.status);
  EXPECT_EQ("put: `" + path("d/data.bin") + "': File exists\n", again.err);
  writeLocal(path("other.bin"), "short");
  EXPECT_OK(fs({"put", "-f", "other.bin", path("d/data.bin")}));
  EXPECT_EQ("short", readLocal(path("d/data.bin")));
  EXPECT_OK(fs({"put", "-f", "local.bin", path("d/data.bin")}));

  const ChildResult ls = fs({"ls", "d"});
  EXPECT_OK(ls);
  const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(std::regex_match(
      ls.out, std::regex("Found 2 items\n"
                         "-[-?rwx]{9}   - - - " + std::to_string(content.size()) + " " + date +
                         " d/data.bin\n"
                         "d[-?rwx]{9}   - - - +0 " + date + " d/sub\n")))
      << ls.out;

  const ChildResult cat = fs({"cat", path("d/data.bin")});
  EXPECT_OK(cat);
  EXPECT_EQ(content, cat.out);

  EXPECT_OK(fs({"get", path("d/data.bin"), "back.bin"}));
  EXPECT_EQ(content, readLocal(path("back.bin")));
  EXPECT_FALSE(localExists(path("back.bin._COPYING_")));
  const ChildResult clash = fs({"get", path("d/data.bin"), "back.bin"});
  EXPECT_EQ(1, clash.status);
  EXPECT_THAT(clash.err, HasSubstr("`back.bin': File exists"));
  // Into a directory: under the source's name.
  ASSERT_EQ(0, mkdir(path("into").c_str(), 0755));
  EXPECT_OK(fs({"get", path("d/data.bin"), "into"}));
  EXPECT_EQ(content, readLocal(path("into/data.bin")));

  // The copy commands share the transfers and name themselves in their texts.
  EXPECT_OK(fs({"copyToLocal", uri("d/data.bin"), path("out.bin")}));
  EXPECT_EQ(content, readLocal(path("out.bin")));
  const ChildResult noParent = fs({"copyFromLocal", path("other.bin"), path("typo/x.bin")});
  EXPECT_EQ(1, noParent.status);
  EXPECT_EQ("copyFromLocal: `" + path("typo/x.bin") + "': No such file or directory\n",
            noParent.err);
  EXPECT_FALSE(localExists(path("typo")));
  const ChildResult noSource = fs({"copyFromLocal", path("absent"), path("d")});
  EXPECT_EQ(1, noSource.status);
  EXPECT_EQ("copyFromLocal: `" + path("absent") + "': No such file or directory\n",
            noSource.err);
}

TEST_F(FsTool, UrisWithItemsAndStandardInput) {
  EXPECT_OK(fs({"put", "-", uri("in.txt?buffer-size=7")}, "line one\nline two\n"));
  EXPECT_EQ("line one\nline two\n", readLocal(path("in.txt")));

  const ChildResult cat = fs({"-cat", uri("in.txt") + "?buffer-size=3"});
  EXPECT_OK(cat);
  EXPECT_EQ("line one\nline two\n", cat.out);

  const ChildResult ls = fs({"ls", uri("")});
  EXPECT_OK(ls);
  EXPECT_THAT(ls.out, HasSubstr(" " + uri("in.txt") + "\n"));

  // A name that needs escaping in a URI is typed plainly.
  writeLocal(path("with space#1.txt"), "x");
  const ChildResult spaced = fs({"cat", path("with space#1.txt")});
  EXPECT_OK(spaced);
  EXPECT_EQ("x", spaced.out);
}

TEST_F(FsTool, StatFormats) {
  writeLocal(path("f.txt"), "12345");
  ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
  const ChildResult stat = fs({"stat", "%n|%b|%F", path("f.txt"), path("sub")});
  EXPECT_OK(stat);
  EXPECT_EQ("f.txt|5|regular file\nsub|0|directory\n", stat.out);

  const ChildResult byDefault = fs({"stat", path("f.txt")});
  EXPECT_OK(byDefault);
  EXPECT_THAT(byDefault.out,
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"));

  // %Y is the file's own modification time in milliseconds.
  struct stat info {};
  ASSERT_EQ(0, ::stat(path("f.txt").c_str(), &info));
  const long long millis = info.st_mtim.tv_sec * 1000LL + info.st_mtim.tv_nsec / 1000000;
  const ChildResult exact = fs({"stat", "%Y", path("f.txt")});
  EXPECT_OK(exact);
  EXPECT_EQ(std::to_string(millis) + "\n", exact.out);

  const ChildResult badFormat = fs({"stat", "%q", path("f.txt")});
  EXPECT_EQ(1, badFormat.status);
  EXPECT_THAT(badFormat.err, HasSubstr("unknown format conversion '%q'"));
}

TEST_F(FsTool, TestAnswersByExitStatusOnly) {
  writeLocal(path("empty"), "");
  writeLocal(path("full"), "x");
  struct Case {
    const char* flag;
    const char* name;
    int status;
  };
  const Case cases[] = {
      {"-e", "full", 0}, {"-e", "nothing", 1}, {"-d", ".", 0},     {"-d", "full", 1},
      {"-f", "full", 0}, {"-f", ".", 1},       {"-z", "empty", 0}, {"-z", "full", 1},
      {"-s", "full", 0}, {"-s", "empty", 1},   {"-f", "nothing", 1},
  };
  for (const auto& c : cases) {
    const ChildResult r = fs({"test", c.flag, c.name});
    EXPECT_EQ(c.status, r.status) << c.flag << " " << c.name << ": " << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
  }
  const ChildResult twoFlags = fs({"test", "-e", "-d", "full"});
  EXPECT_EQ(2, twoFlags.status);
}

TEST_F(FsTool, MkdirRmMv) {
  const ChildResult noParent = fs({"mkdir", path("a/b")});
  EXPECT_EQ(1, noParent.status);
  EXPECT_EQ("mkdir: `" + path("a/b") + "': No such file or directory\n", noParent.err);
  EXPECT_FALSE(localExists(path("a")));
  EXPECT_OK(fs({"mkdir", path("a")}));
  const ChildResult exists = fs({"mkdir", path("a")});
  EXPECT_EQ(1, exists.status);
  EXPECT_THAT(exists.err, HasSubstr("File exists"));
  EXPECT_OK(fs({"mkdir", "-p", path("a")}));

  writeLocal(path("a/f"), "data");
  EXPECT_OK(fs({"mv", path("a/f"), path("a/g")}));
  EXPECT_FALSE(localExists(path("a/f")));
  EXPECT_EQ("data", readLocal(path("a/g")));
  // Onto a directory: into it.
  EXPECT_OK(fs({"mkdir", path("b")}));
  EXPECT_OK(fs({"mv", path("a/g"), path("b")}));
  EXPECT_EQ("data", readLocal(path("b/g")));
  writeLocal(path("a/h"), "other");
  const ChildResult clash = fs({"mv", path("a/h"), path("b/g")});
  EXPECT_EQ(1, clash.status);
  EXPECT_THAT(clash.err, HasSubstr("`" + path("b/g") + "': File exists"));
  EXPECT_EQ("data", readLocal(path("b/g")));
  const ChildResult gone = fs({"mv", path("nothing"), path("b")});
  EXPECT_EQ(1, gone.status);
  EXPECT_THAT(gone.err, HasSubstr("No such file or directory"));

  const ChildResult dirWithoutR = fs({"rm", path("b")});
  EXPECT_EQ(1, dirWithoutR.status);
  EXPECT_EQ("rm: `" + path("b") + "': Is a directory\n", dirWithoutR.err);
  EXPECT_TRUE(localExists(path("b/g")));
  const ChildResult file = fs({"rm", path("a/h")});
  EXPECT_OK(file);
  EXPECT_EQ("Deleted " + path("a/h") + "\n", file.out);
  EXPECT_FALSE(localExists(path("a/h")));
  EXPECT_OK(fs({"rm", "-r", path("b"), path("a")}));
  EXPECT_FALSE(localExists(path("b")));
  EXPECT_FALSE(localExists(path("a")));
  const ChildResult missing = fs({"rm", path("b")});
  EXPECT_EQ(1, missing.status);
  EXPECT_THAT(missing.err, HasSubstr("No such file or directory"));
  const ChildResult forced = fs({"rm", "-f", path("b")});
  EXPECT_OK(forced);
  EXPECT_EQ("", forced.out);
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
    const ChildResult same = fs(args);
    EXPECT_EQ(1, same.status) << args[0] << " " << args[3];
    EXPECT_THAT(same.err, HasSubstr("are the same file")) << args[0] << " " << args[3];
    EXPECT_EQ("precious", readLocal(path("a.txt")));
  }

  // Writes beyond 256 KiB fail (EFBIG) in the child and in its JVM.
  const auto limited = [this](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "ulimit -f 256; trap '' XFSZ; exec \"$0\" \"$@\"",
                               ZOH_FS_TOOL});
    ChildOptions options;
    options.cwd = dir_;
    options.unset = {"ZO_LOG_LEVEL", "ZO_LOG_FILE"};
    return runChild("/bin/sh", args, options);
  };
  writeLocal(path("big.bin"), binaryContent(1 << 20));
  EXPECT_EQ(1, limited({"put", "-f", "big.bin", path("a.txt")}).status);
  EXPECT_EQ(1, limited({"put", "big.bin", path("new.bin")}).status);
  EXPECT_EQ(1, limited({"get", uri("big.bin"), path("got.bin")}).status);
  EXPECT_EQ("precious", readLocal(path("a.txt")));
  for (const char* name : {"a.txt._COPYING_", "new.bin", "new.bin._COPYING_", "got.bin",
                           "got.bin._COPYING_"})
    EXPECT_FALSE(localExists(path(name))) << name;

  ChildOptions options;
  options.cwd = dir_;
  options.input = "partial";
  options.interruptOnceExists = path("a.txt._COPYING_");
  const ChildResult interrupted =
      runChild(ZOH_FS_TOOL, {"put", "-f", "-", path("a.txt")}, options);
  EXPECT_EQ(130, interrupted.status) << interrupted.err;
  EXPECT_EQ("precious", readLocal(path("a.txt")));
  EXPECT_FALSE(localExists(path("a.txt._COPYING_")));

  // A password typed in a URI stays out of every text.
  for (const std::string& typed : {"file://alice:s3cretpw@localhost" + path("absent"),
                                   std::string("hdfs://alice:s3cretpw@nn:8020/x?no-equals")}) {
    const ChildResult r = fs({"cat", typed});
    EXPECT_EQ(1, r.status);
    EXPECT_THAT(r.err, Not(HasSubstr("s3cretpw"))) << r.err;
  }
}

// Splits at white space, as awk does.
std::vector<std::vector<std::string>> columns(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    rows.emplace_back(std::istream_iterator<std::string>(words),
                      std::istream_iterator<std::string>());
  }
  return rows;
}

// Column n (1-based, as awk's $n) of every line.
std::vector<std::string> column(const std::string& text, size_t n) {
  std::vector<std::string> out;
  for (const auto& row : columns(text)) out.push_back(row.size() >= n ? row[n - 1] : "");
  return out;
}

TEST_F(FsTool, HadoopShellCommandsAndListingOptions) {
  ASSERT_EQ(0, mkdir(path("d").c_str(), 0755));
  ASSERT_EQ(0, mkdir(path("d/sub").c_str(), 0755));
  writeLocal(path("d/a.txt"), "abc");
  writeLocal(path("d/b.bin"), binaryContent(5000));
  writeLocal(path("d/sub/c"), "z");
  const timespec newest[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path("d/a.txt").c_str(), newest, 0));

  using Names = std::vector<std::string>;
  const ChildResult recursive = fs({"ls", "-R", "d"});
  EXPECT_OK(recursive);
  EXPECT_EQ((Names{"d/a.txt", "d/b.bin", "d/sub", "d/sub/c"}), column(recursive.out, 8));
  for (const auto& row : columns(recursive.out)) EXPECT_EQ(8u, row.size());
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
  EXPECT_EQ("5004\n", column(fs({"du", "-s", "d"}).out, 1)[0] + "\n");
  EXPECT_EQ((Names{"3", "5000", "1"}), column(fs({"du", "d"}).out, 1));
  EXPECT_EQ((std::vector<Names>{{"DIR_COUNT", "FILE_COUNT", "CONTENT_SIZE", "PATHNAME"},
                                {"2", "3", "5004", "d"}}),
            columns(fs({"count", "-v", "d"}).out));

  EXPECT_OK(fs({"cp", "d/a.txt", "d/copy.txt"}));
  EXPECT_EQ("abc", readLocal(path("d/copy.txt")));
  EXPECT_OK(fs({"cp", "d/sub", "sub2"}));
  EXPECT_EQ("z", readLocal(path("sub2/c")));
  EXPECT_THAT(fs({"cp", "d", "d/sub"}).err, HasSubstr("`d' cannot be copied onto or into itself"));
  EXPECT_OK(fs({"appendToFile", "-", "d/copy.txt"}, "def"));
  EXPECT_EQ("abcdef", readLocal(path("d/copy.txt")));
  EXPECT_OK(fs({"getmerge", "-nl", "d/sub", "merged"}));
  EXPECT_EQ("z\n", readLocal(path("merged")));
  const std::string numbers = binaryContent(3000);
  writeLocal(path("n"), numbers);
  EXPECT_EQ(numbers.substr(0, 1024), fs({"head", "n"}).out);
  EXPECT_EQ(numbers.substr(3000 - 1024), fs({"tail", "file:" + path("n")}).out);

  EXPECT_OK(fs({"touchz", "d/empty"}));
  EXPECT_EQ("", readLocal(path("d/empty")));
  EXPECT_THAT(fs({"touchz", "d/a.txt"}).err, HasSubstr("`d/a.txt': Not a zero-length file"));
  EXPECT_THAT(fs({"rmdir", "d/sub"}).err, HasSubstr("`d/sub': Directory is not empty"));
  ASSERT_EQ(0, mkdir(path("d/gone").c_str(), 0755));
  EXPECT_OK(fs({"rmdir", "d/gone"}));
  EXPECT_FALSE(localExists(path("d/gone")));
  EXPECT_EQ(0, fs({"rm", "-skipTrash", "d/empty"}).status);

  // Directories both ways, under the temporary name until complete.
  EXPECT_OK(fs({"put", "d", uri("up")}));
  EXPECT_EQ("z", readLocal(path("up/sub/c")));
  EXPECT_OK(fs({"get", uri("up"), "down"}));
  EXPECT_EQ("abc", readLocal(path("down/a.txt")));
  EXPECT_FALSE(localExists(path("down._COPYING_")));
  EXPECT_EQ("- - -\n", fs({"stat", "%x %X %g", "d/a.txt"}).out);
}

TEST_F(FsTool, ErrorsAPersonCanActOn) {
  // The Java side's own sentence; its catalogue prefix only with -v.
  const std::vector<std::string> cluster = {"-fs", "hdfs://nn.invalid:8020", "ls", "/"};
  const ChildResult plain = fs(cluster);
  EXPECT_EQ(1, plain.status);
  EXPECT_THAT(plain.err, StartsWith("ls: Cannot connect to the file system "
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
    ChildOptions options;
    options.cwd = dir_;
    options.unset = {"ZO_LOG_LEVEL", "ZO_LOG_FILE"};
    return runChild("/usr/bin/setpriv", args, options);
  };
  const ChildResult denied = asNobody({"cat", "locked/f"});
  EXPECT_EQ(1, denied.status);
  EXPECT_THAT(denied.err, HasSubstr("permission denied"));
  EXPECT_THAT(denied.err, Not(HasSubstr("No such file")));
  EXPECT_EQ(2, asNobody({"test", "-e", "locked/f"}).status);
  EXPECT_EQ(1, asNobody({"test", "-e", "absent"}).status);
}

TEST_F(FsTool, FailuresSayWhatAndExitNonZero) {
  const ChildResult missing = fs({"cat", path("absent.txt")});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("cat: `" + path("absent.txt") + "': No such file or directory\n", missing.err);

  const ChildResult badDefine = fs({"-D", "no-equals-sign", "ls", path("")});
  EXPECT_EQ(2, badDefine.status);
  EXPECT_THAT(badDefine.err, HasSubstr("-D expects key=value, got 'no-equals-sign'"));

  // A key/value the Java side refuses: its text comes through the library.
  const ChildResult cluster = fs({"-D", "fs.defaultFS=hdfs://nn.invalid:8020", "ls", "/"});
  EXPECT_EQ(1, cluster.status);
  EXPECT_EQ("", cluster.out);
  EXPECT_THAT(cluster.err, StartsWith("ls: "));
  EXPECT_THAT(cluster.err, HasSubstr("hdfs://nn.invalid:8020"));

  // The error names the part to correct; a password never shows.
  const std::pair<std::string, std::string> badUris[] = {
      {"hdfs:/x", "hdfs:/x': not a valid Hadoop URI or path: the scheme is not followed by \"://\""},
      {"file://u:pw@host:99999/x",
       "file://u:***@host:99999/x': not a valid Hadoop URI or path: the port \"99999\" is not "
       "a number from 0 to 65535"},
      {"/x?no-equals", "not a valid Hadoop URI or path: the item \"no-equals\" has no '='"},
      {"/x?buffer-size=0", "buffer-size \"0\" is not a positive number"}};
  for (const auto& [bad, why] : badUris) {
    const ChildResult r = fs({"ls", bad});
    EXPECT_EQ(1, r.status) << bad;
    EXPECT_THAT(r.err, AllOf(StartsWith("ls: `"), HasSubstr(why), Not(HasSubstr("pw"))));
  }

  // A credential name the store does not hold is named; one it holds is used.
  writeLocal(path("store"), "known\talice\t" + zobSubjectEncodePW("secret").str() + "\n");
  const std::vector<std::pair<std::string, std::string>> store = {
      {"ZOB_CREDENTIAL_STORE", path("store")}};
  const ChildResult unknown = fs({"ls", path("?credential=nosuch")}, "", store);
  EXPECT_EQ(1, unknown.status);
  EXPECT_EQ("ls: `" + path("") + "': no credential 'nosuch' in the credential store " +
                path("store") + "\n",
            unknown.err);
  EXPECT_EQ(0, fs({"ls", path("?credential=known")}, "", store).status);
  EXPECT_THAT(fs({"ls", path("?credential=known")}).err,
              HasSubstr("the credential 'known' cannot be looked up"));

  writeLocal(path("broken.xml"), "<configuration><property>");
  const ChildResult badConf = fs({"-conf", "broken.xml", "test", "-e", "/"});
  EXPECT_EQ(2, badConf.status);
  EXPECT_THAT(badConf.err, HasSubstr(path("broken.xml")));
  const ChildResult noConf = fs({"-conf", "absent.xml", "ls", "/"});
  EXPECT_EQ(2, noConf.status);
  EXPECT_THAT(noConf.err, HasSubstr("-conf: cannot read 'absent.xml'"));

  const ChildResult user = fs({"-user", "bob", "cat", path("absent.txt")});
  EXPECT_EQ(1, user.status);
}

TEST_F(FsTool, ConfigurationFileAndUserReachTheJavaSide) {
  // A resource that points the default file system at a cluster: the Java
  // side must have read it to refuse.
  writeLocal(path("site.xml"),
             "<configuration><property><name>fs.defaultFS</name>"
             "<value>hdfs://from-conf.invalid:8020</value></property></configuration>");
  const ChildResult viaConf = fs({"-conf", "site.xml", "stat", "/"});
  EXPECT_EQ(1, viaConf.status);
  EXPECT_THAT(viaConf.err, HasSubstr("hdfs://from-conf.invalid:8020"));

  writeLocal(path("f"), "abc");
  const ChildResult userUri = fs({"-user", "bob", "cat", uri("f")});
  EXPECT_OK(userUri);
  EXPECT_EQ("abc", userUri.out);
  EXPECT_OK(fs({"-user", "bob", "test", "-f", path("f")}));
}

TEST_F(FsTool, VerboseShowsTheLibraryLogLines) {
  const ChildResult quiet = fs({"test", "-e", "/"});
  EXPECT_OK(quiet);
  const ChildResult verbose = fs({"-v", "test", "-e", "/"});
  EXPECT_EQ(0, verbose.status);
  EXPECT_THAT(verbose.err, HasSubstr("INFO  ZO.Hadoop.HDFS"));
  EXPECT_THAT(verbose.err, HasSubstr("Checking for existence of HDFS entity /."));
}

TEST_F(FsTool, ProgressBarOnATerminalOnly) {
  writeLocal(path("big.bin"), binaryContent(8 << 20));
  const std::vector<std::pair<std::string, std::string>> soon = {{"ZOH_PROGRESS_DELAY_MS", "0"}};
  const ChildResult piped = fs({"put", "big.bin", path("copy1.bin")}, "", soon);
  EXPECT_OK(piped);

  ChildOptions options;
  options.cwd = dir_;
  options.env = soon;
  options.unset = {"ZO_LOG_LEVEL"};
  const ChildResult onTerminal =
      runChildOnTerminal(ZOH_FS_TOOL, {"put", "big.bin", path("copy2.bin")}, options);
  EXPECT_EQ(0, onTerminal.status) << onTerminal.err;
  EXPECT_THAT(onTerminal.err, HasSubstr("big.bin  100% ["));
  EXPECT_THAT(onTerminal.err, HasSubstr("8.0 MiB / 8.0 MiB"));
  EXPECT_EQ(readLocal(path("big.bin")), readLocal(path("copy2.bin")));

  // Short transfers stay quiet even on a terminal.
  options.env.clear();
  const ChildResult quick =
      runChildOnTerminal(ZOH_FS_TOOL, {"put", "big.bin", path("copy3.bin")}, options);
  EXPECT_EQ(0, quick.status);
  EXPECT_EQ("", quick.err);
}

TEST_F(FsTool, TourChecksEveryStepAndLeavesNothingBehind) {
  ChildOptions options;
  options.env = {{"TMPDIR", dir_}};
  options.unset = {"ZO_LOG_LEVEL"};
  const ChildResult tour = runChild(ZOH_TOUR_TOOL, {}, options);
  EXPECT_EQ(0, tour.status) << tour.out << tour.err;
  EXPECT_EQ("", tour.err);
  EXPECT_EQ(10, std::count(tour.out.begin(), tour.out.end(), '[')) << tour.out;
  EXPECT_THAT(tour.out, HasSubstr("[10/10]"));
  EXPECT_THAT(tour.out, HasSubstr("all 1048699 bytes match"));
  EXPECT_THAT(tour.out, HasSubstr("Tour complete: all 10 steps checked out.\n"));
  EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()));

  options.env.emplace_back("ZOH_PROXY_HOME", path("no-proxies"));
  const ChildResult broken = runChild(ZOH_TOUR_TOOL, {}, options);
  EXPECT_EQ(1, broken.status);
  EXPECT_THAT(broken.out, HasSubstr("tour: cannot start: "));
  EXPECT_THAT(broken.out, HasSubstr("no-proxies"));
  EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()));
}

}  // namespace
}  // namespace zohtool
