#include "zob_uri.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace {

using UriPtr = std::unique_ptr<ZoHadoopURI, ZoHadoopURIDeleter>;

UriPtr parse(const std::string& text) {
  return UriPtr(getURIFromURIString(ZobString(text.c_str())));
}

std::vector<std::pair<std::string, std::string>> keyValues(ZoHadoopURI* uri) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < uri->getKeyValueCount(); ++i) {
    ZobString key, value;
    EXPECT_TRUE(uri->getKeyValue(i, &key, &value));
    out.emplace_back(key.str(), value.str());
  }
  return out;
}

std::vector<std::string> resources(ZoHadoopURI* uri) {
  std::vector<std::string> out;
  for (int i = 0; i < uri->getResourceFileCount(); ++i) {
    ZobString file;
    EXPECT_TRUE(uri->getResourceFile(i, &file));
    out.push_back(file.str());
  }
  return out;
}

TEST(UriTest, FullUriGivesEveryComponent) {
  UriPtr uri = parse(
      "HDFS://alice:s%40cret@nn.example:8020/data/in/part-0"
      "?dfs.replication=2&proxy-dir=custom/hadoop&resource=core-site.xml"
      "&credential=warehouse&resource=hdfs-site.xml&buffer-size=65536&io.file.buffer.size=4096");
  ASSERT_TRUE(uri);
  EXPECT_EQ("hdfs", uri->getScheme().str());
  EXPECT_EQ("/data/in/part-0", uri->getPath().str());
  ZobString user, password;
  uri->getUserPassword(&user, &password);
  EXPECT_EQ("alice", user.str());
  EXPECT_EQ("s@cret", password.str());
  EXPECT_EQ("custom/hadoop", uri->getProxyDirectory().str());
  EXPECT_EQ("warehouse", uri->getCredentialName().str());
  int size = 0;
  ASSERT_TRUE(uri->getBufferSize(&size));
  EXPECT_EQ(65536, size);
  EXPECT_EQ((std::vector<std::string>{"core-site.xml", "hdfs-site.xml"}), resources(uri.get()));
  using KV = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ((KV{{"fs.defaultFS", "hdfs://nn.example:8020"},
                {"dfs.replication", "2"},
                {"io.file.buffer.size", "4096"}}),
            keyValues(uri.get()));
  ZobString file;
  EXPECT_FALSE(uri->getResourceFile(2, &file));
  EXPECT_FALSE(uri->getKeyValue(3, &user, &password));
  EXPECT_FALSE(uri->getKeyValue(-1, &user, &password));
}

TEST(UriTest, DefaultFileSystemLeavesOutUserInfo) {
  auto first = [](const std::string& text) {
    UriPtr uri = parse(text);
    ZobString key, value;
    EXPECT_TRUE(uri && uri->getKeyValue(0, &key, &value)) << text;
    EXPECT_EQ("fs.defaultFS", key.str());
    return value.str();
  };
  EXPECT_EQ("file:///", first("file:///tmp/a.txt"));
  EXPECT_EQ("file:///", first("file://somehost/tmp/a.txt"));
  EXPECT_EQ("hdfs://nn", first("hdfs://bob@nn/x"));
  EXPECT_EQ("webhdfs://nn:9870", first("webhdfs://u:p@nn:9870"));
  EXPECT_EQ("hdfs://[::1]:8020", first("hdfs://[::1]:8020/x"));
  EXPECT_EQ("hdfs:///", first("hdfs:///x"));

  UriPtr plain = parse("/user/alice/report.csv?credential=warehouse");
  ASSERT_TRUE(plain);
  EXPECT_EQ(0, plain->getKeyValueCount());
  EXPECT_EQ("", plain->getScheme().str());
  EXPECT_EQ("/user/alice/report.csv", plain->getPath().str());
  EXPECT_EQ("warehouse", plain->getCredentialName().str());
  int size = 1;
  EXPECT_FALSE(plain->getBufferSize(&size));
  ZobString user("x"), password("y");
  plain->getUserPassword(&user, &password);
  EXPECT_EQ(0, user.length());
  EXPECT_EQ(0, password.length());
}

// That the canonical text of each parses back to the same URI is the URI fuzz
// target's invariant, checked over its seeds; here: what the escapes decode to.
TEST(UriTest, ReservedCharactersDecodeInPathsAndItems) {
  UriPtr reserved = parse("hdfs://nn/a%26b%3Dc%3Fd%23e%25f%20g?k%26%3D=v%26%3D%3F%23%25%20");
  EXPECT_EQ("/a&b=c?d#e%f g", reserved->getPath().str());
  using KV = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ((KV{{"fs.defaultFS", "hdfs://nn"}, {"k&=", "v&=?#% "}}), keyValues(reserved.get()));
  EXPECT_EQ("/déjà vu/日本.txt",
            parse("hdfs://nn/d%C3%A9j%C3%A0%20vu/%E6%97%A5%E6%9C%AC.txt")->getPath().str());
}

TEST(UriTest, SetPathIsEncodedOnTheWayOut) {
  UriPtr uri = parse("hdfs://nn:8020/old?a=1");
  uri->setPath(ZobString("/new dir/100%?&#.csv"));
  std::string text = uri->getURIString().str();
  EXPECT_EQ("hdfs://nn:8020/new%20dir/100%25%3F%26%23.csv?a=1", text);
  EXPECT_EQ("/new dir/100%?&#.csv", parse(text)->getPath().str());
}

TEST(UriTest, MalformedTextGivesNull) {
  const char* bad[] = {
      "",
      "?",
      "hdfs://nn/a%2",
      "hdfs://nn/a%zz",
      "hdfs://nn/a%00b",
      "hdfs://nn:port/x",
      "hdfs://nn:/x",
      "hdfs://nn:65536/x",
      "hdfs://nn:-1/x",
      "hdfs://nn/x?novalue",
      "hdfs://nn/x?=v",
      "hdfs://nn/x?buffer-size=0",
      "hdfs://nn/x?buffer-size=12k",
      "hdfs:/nn/x",
      "://nn/x",
      "hdfs://[::1/x",
      // A URI names proxy jars only beneath the proxy home.
      "hdfs://nn/x?proxy-dir=/opt/elsewhere",
      "hdfs://nn/x?proxy-dir=..",
      "hdfs://nn/x?proxy-dir=hadoop/../../x",
      "hdfs://nn/x?proxy-dir=%2E%2E/x",
  };
  for (const char* text : bad) EXPECT_EQ(nullptr, parse(text)) << text;
  // The reason names the part to correct.
  EXPECT_EQ("the scheme is not followed by \"://\"", zobUriParseError("hdfs:/nn/x").str());
  EXPECT_EQ("the item \"novalue\" has no '='", zobUriParseError("hdfs://nn/x?novalue").str());
  EXPECT_EQ(nullptr, getURIFromURIString(ZobString()));
  EXPECT_EQ(nullptr, getHadoopURIFromComponents(ZobString()));
  EXPECT_EQ(nullptr, getHadoopURIFromComponents(ZobString("hdfs://nn:x/a")));
}

TEST(UriTest, ContextIsEverythingButThePath) {
  UriPtr uri = parse("hdfs://bob:pw@nn:8020/data/x?resource=a.xml&k=v");
  EXPECT_EQ("hdfs://bob:pw@nn:8020?resource=a.xml&k=v", uri->getContext().str());
  EXPECT_EQ("bob:pw@nn:8020", uri->getAuthority().str());
  EXPECT_EQ("?credential=c", parse("/p?credential=c")->getContext().str());
  EXPECT_EQ("", parse("/p")->getContext().str());

  // A listing entry's path comes back as a path alone, possibly with characters
  // that would mean something in a URI text; the context makes it whole again.
  UriPtr entry(getHadoopURIFromComponents(ZobString("/data/x/50% off?&=.txt")));
  ASSERT_TRUE(entry);
  EXPECT_EQ("/data/x/50% off?&=.txt", entry->getPath().str());
  EXPECT_EQ("", entry->getContext().str());
  ZobString err;
  ASSERT_TRUE(entry->setContext(uri->getContext(), &err));
  UriPtr whole = parse(entry->getURIString().str());
  ASSERT_TRUE(whole);
  EXPECT_EQ("/data/x/50% off?&=.txt", whole->getPath().str());
  EXPECT_EQ("hdfs", whole->getScheme().str());
  EXPECT_EQ((std::vector<std::string>{"a.xml"}), resources(whole.get()));
  ZobString user, password;
  whole->getUserPassword(&user, &password);
  EXPECT_EQ("pw", password.str());
  EXPECT_EQ(2, whole->getKeyValueCount());

  // A new context replaces the old one entirely.
  ASSERT_TRUE(whole->setContext(ZobString("file://?buffer-size=10"), &err));
  EXPECT_EQ("file:///data/x/50%25%20off%3F%26%3D.txt?buffer-size=10",
            whole->getURIString().str());
  ASSERT_TRUE(whole->setContext(ZobString(""), &err));
  EXPECT_EQ(0, whole->getKeyValueCount());
  EXPECT_EQ("", whole->getScheme().str());

  EXPECT_FALSE(whole->setContext(ZobString("hdfs://nn/with/path"), &err));
  EXPECT_NE(0, err.length());
  EXPECT_FALSE(whole->setContext(ZobString("hdfs://nn:bad"), nullptr));
  EXPECT_FALSE(whole->setContext(ZobString("?proxy-dir=../x"), &err));
  EXPECT_NE(std::string::npos, err.str().find("inside the proxy home")) << err.str();
  EXPECT_EQ("/data/x/50% off?&=.txt", whole->getPath().str());
}

TEST(UriTest, ComponentsTakeAWholeUriToo) {
  UriPtr uri(getHadoopURIFromComponents(ZobString("hdfs://nn:8020/a%20b?k=v")));
  ASSERT_TRUE(uri);
  EXPECT_EQ("/a b", uri->getPath().str());
  EXPECT_EQ("hdfs://nn:8020?k=v", uri->getContext().str());
}

}  // namespace
