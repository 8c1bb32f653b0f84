// The configuration object: what its operations send, how it ends, and how
// one is made from a Hadoop URI, with and without the credential store.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZOHadoopCfg.h"
#include "hadoopcfg/ZOHadoopCfgImpl.h"
#include "zob_credentials.h"
#include "zob_uri.h"
#include "zohadoop/core_test_support.h"

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class CfgTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    cfg_ = static_cast<ZOHadoopCfgImpl*>(makeConfiguration(77));
    ASSERT_EQ(cfg_->getObject(), 77);
  }

  ZOHadoopCfgImpl* cfg_ = nullptr;
};

TEST_F(CfgTest, UserRecordSendsAnEmptyPasswordAsNull) {
  ZobString err("stale");
  ASSERT_TRUE(cfg_->setUserPass("", "", &err));
  EXPECT_TRUE(err.isNull());
  ScriptedCall sent = bridge().lastCallTo("CfgSetUser");
  EXPECT_THAT(sent.inputs,
              ElementsAre(V::ofObject(77), V::ofString(""), V::ofNull(WLP_TYPE_STRING)));

  ASSERT_TRUE(cfg_->setUserPass("alice", "s3cret", &err));
  sent = bridge().lastCallTo("CfgSetUser");
  EXPECT_THAT(sent.inputs,
              ElementsAre(V::ofObject(77), V::ofString("alice"), V::ofString("s3cret")));
}

TEST_F(CfgTest, KeyValuesAndResourceFilesGoAsOneRowSetEach) {
  // A count of zero sends nothing and leaves the error alone.
  ZobString err("left alone");
  EXPECT_TRUE(cfg_->setKeyValues(0, nullptr, nullptr, &err));
  EXPECT_TRUE(cfg_->addResourceFiles(0, nullptr, &err));
  EXPECT_EQ(err.str(), "left alone");
  EXPECT_THAT(bridge().eventLog(), ElementsAre("create HadoopClient", "call CreateConfig"));

  err = ZobString("stale");
  ZobString keys[] = {"dfs.replication", "empty.value"};
  ZobString values[] = {"2", ""};
  ASSERT_TRUE(cfg_->setKeyValues(2, keys, values, &err));
  EXPECT_TRUE(err.isNull());
  ScriptedCall sent = bridge().lastCallTo("CfgSetKeyValues");
  ASSERT_EQ(sent.inputs.size(), 2u);
  EXPECT_EQ(sent.inputs[0], V::ofObject(77));
  EXPECT_EQ(sent.inputs[1].stringTable(),
            (StringTable{{"dfs.replication", "2"}, {"empty.value", ""}}));

  // The single forms, and the files, go the same way; a real Java side reads
  // them in the end-to-end configuration case.
  ZobString files[] = {"core-site.xml", "hdfs-site.xml"};
  ASSERT_TRUE(cfg_->addResourceFiles(2, files, &err));
  EXPECT_EQ(bridge().lastCallTo("CfgAddResourceFiles").inputs[1].stringTable(),
            (StringTable{{"core-site.xml"}, {"hdfs-site.xml"}}));
}

// The release path every object shares: the Java object is given back once; a
// failed Java release is logged at level 3 under the object's logger and
// destruction goes on.
TEST_F(CfgTest, ReleaseGivesBackTheJavaObjectOnceEvenWhenThatFails) {
  bridge().answer("CfgRelease", ScriptedAnswer::javaError(9, "already gone"));
  const std::string id = cfg_->id().str();
  log_.clear();
  cfg_->release();
  EXPECT_THAT(log_.of("ZO.Hadoop.Configuration"),
              ElementsAre("2 Destroying Hadoop instance " + id + ".",
                          AllOf(StartsWith("3 [Hadoop Client 1725]"), HasSubstr("already gone")),
                          "2 Completed destruction of Hadoop instance " + id + "."));
  cfg_ = nullptr;
  EXPECT_THAT(bridge().lastCallTo("CfgRelease").inputs, ElementsAre(V::ofObject(77)));
  // Released by its caller, so the instance has nothing left to end.
  hadoop_.reset();
  EXPECT_EQ(bridge().callCount("CfgRelease"), 1);
}

// A URI whose items and failures a test chooses.
class FakeUri : public ZoHadoopURI {
 public:
  std::string proxyDirectory, credential, user, password;
  std::vector<std::string> resources;
  std::vector<std::pair<std::string, std::string>> keyValues;
  int failResourceAt = -1;
  int failKeyValueAt = -1;

  ZobString getScheme() override { return ZobString("hdfs"); }
  void destroy() override {}
  ZobString getPath() override { return ZobString("/"); }
  ZobString getContext() override { return ZobString(""); }
  ZobString getURIString() override { return ZobString("hdfs:///"); }
  ZobString getAuthority() override { return ZobString(""); }
  ZobString getCredentialName() override { return ZobString(credential.c_str()); }
  bool getBufferSize(int*) override { return false; }
  bool getKeyValue(int i, ZobString* key, ZobString* value) override {
    if (i == failKeyValueAt) return false;
    key->assign(keyValues.at(i).first.c_str());
    value->assign(keyValues.at(i).second.c_str());
    return true;
  }
  int getKeyValueCount() override { return static_cast<int>(keyValues.size()); }
  ZobString getProxyDirectory() override { return ZobString(proxyDirectory.c_str()); }
  bool getResourceFile(int i, ZobString* file) override {
    if (i == failResourceAt) return false;
    file->assign(resources.at(i).c_str());
    return true;
  }
  int getResourceFileCount() override { return static_cast<int>(resources.size()); }
  void getUserPassword(ZobString* u, ZobString* p) override {
    u->assign(user.c_str());
    p->assign(password.c_str());
  }
  bool setContext(const ZobString&, ZobString*) override { return false; }
  void setPath(const ZobString&) override {}
};

class CfgUriTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    bridge().answer("CreateConfig", ScriptedAnswer::outputs({V::ofObject(55)}));
    storePath_ = ::testing::TempDir() + "core_cfg_credentials.txt";
    std::ofstream store(storePath_);
    store << "# test store\n"
          << "warehouse\tcarol\t" << zobSubjectEncodePW("pa ss").str() << "\n"
          << "broken\tdave\tzoenc1:***not base64***\n";
    store.close();
    setenv("ZOB_CREDENTIAL_STORE", storePath_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZOB_CREDENTIAL_STORE");
    std::remove(storePath_.c_str());
    LibraryTest::TearDown();
  }

  static std::vector<ScriptedValue> userSent() { return bridge().lastCallTo("CfgSetUser").inputs; }

  std::string storePath_;
};

// Null URIs and arrays are refused with a text, before any call.
TEST_F(CfgUriTest, NullUriAndArraysAreRefused) {
  EXPECT_EQ(hadoop_->createConfiguration(static_cast<ZoHadoopURI*>(nullptr), &err_), nullptr);
  EXPECT_TRUE(isMessage(err_, 29)) << err_.str();
  ZOHadoopCfg* cfg = hadoop_->createConfiguration(&err_);
  ASSERT_NE(cfg, nullptr) << err_.str();
  EXPECT_FALSE(cfg->addResourceFiles(1, nullptr, &err_));
  EXPECT_TRUE(isMessage(err_, 29)) << err_.str();
  const ZobString key("k");
  EXPECT_FALSE(cfg->setKeyValues(1, &key, nullptr, &err_));
  EXPECT_TRUE(isMessage(err_, 29)) << err_.str();
  EXPECT_THAT(bridge().methodsCalled(), ElementsAre("CreateConfig"));
  cfg->release();
}

TEST_F(CfgUriTest, ParsedUriFillsTheConfigurationInOrder) {
  std::unique_ptr<ZoHadoopURI, ZoHadoopURIDeleter> uri(getURIFromURIString(
      "hdfs://alice:secret@nn.example:8020/data?proxy-dir=px&resource=a.xml"
      "&resource=b.xml&dfs.replication=2"));
  ASSERT_TRUE(uri);
  ZobString err("stale");
  ZOHadoopCfg* cfg = hadoop_->createConfiguration(uri.get(), &err);
  ASSERT_NE(cfg, nullptr) << err.str();
  EXPECT_TRUE(err.isNull());
  EXPECT_EQ(bridge().creations().at(0).optionDirectory, "px");
  EXPECT_THAT(bridge().methodsCalled(),
              ElementsAre("CreateConfig", "CfgAddResourceFiles", "CfgAddResourceFiles",
                          "CfgSetKeyValues", "CfgSetKeyValues", "CfgSetUser"));
  std::vector<ScriptedCall> keyValues = bridge().callsTo("CfgSetKeyValues");
  EXPECT_EQ(keyValues[0].inputs[1].stringTable(),
            (StringTable{{"fs.defaultFS", "hdfs://nn.example:8020"}}));
  EXPECT_EQ(keyValues[1].inputs[1].stringTable(), (StringTable{{"dfs.replication", "2"}}));
  EXPECT_EQ(bridge().callsTo("CfgAddResourceFiles")[1].inputs[1].stringTable(),
            (StringTable{{"b.xml"}}));
  EXPECT_THAT(userSent(),
              ElementsAre(V::ofObject(55), V::ofString("alice"), V::ofString("secret")));
}

TEST_F(CfgUriTest, CredentialStoreIsAskedOnlyForANamedCredentialWithoutUser) {
  FakeUri uri;
  uri.credential = "  warehouse ";
  ASSERT_NE(hadoop_->createConfiguration(&uri, &err_), nullptr) << err_.str();
  EXPECT_THAT(userSent(), ElementsAre(V::ofObject(55), V::ofString("carol"), V::ofString("pa ss")));

  // A user in the URI wins, with the URI's (trimmed) password.
  uri.user = " erin ";
  uri.password = "";
  ASSERT_NE(hadoop_->createConfiguration(&uri, &err_), nullptr) << err_.str();
  EXPECT_THAT(userSent(),
              ElementsAre(V::ofObject(55), V::ofString("erin"), V::ofNull(WLP_TYPE_STRING)));

  // Nothing stored under the name: no user at all, and no error.
  uri.user.clear();
  uri.credential = "unknown";
  const int usersBefore = bridge().callCount("CfgSetUser");
  ASSERT_NE(hadoop_->createConfiguration(&uri, &err_), nullptr) << err_.str();
  EXPECT_TRUE(err_.isNull());
  EXPECT_EQ(bridge().callCount("CfgSetUser"), usersBefore);

  // No store at all behaves the same.
  unsetenv("ZOB_CREDENTIAL_STORE");
  uri.credential = "warehouse";
  ASSERT_NE(hadoop_->createConfiguration(&uri, &err_), nullptr) << err_.str();
  EXPECT_EQ(bridge().callCount("CfgSetUser"), usersBefore);
}

// Every failure after "CreateConfig" releases the Java object on the way out:
// the URI's own failures as well as the Java side's.
TEST_F(CfgUriTest, FailuresDeleteTheHalfMadeConfiguration) {
  struct Case {
    const char* what;
    std::function<void(FakeUri&)> arrange;
    int message;  // catalogue id, 0: the decoder's own text
  };
  const std::vector<Case> cases = {
      {"second resource file unreadable",
       [](FakeUri& u) { u.resources = {"a.xml", "b.xml"}; u.failResourceAt = 1; }, 1420},
      {"key/value unreadable",
       [](FakeUri& u) { u.keyValues = {{"k", "v"}}; u.failKeyValueAt = 0; }, 1420},
      {"user call fails",
       [](FakeUri& u) {
         u.user = "frank";
         bridge().answer("CfgSetUser", ScriptedAnswer::javaError(2, "bad user"));
       },
       1725},
      {"stored password undecodable", [](FakeUri& u) { u.credential = "broken"; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bridge().reset();
    bridge().answer("CreateConfig", ScriptedAnswer::outputs({V::ofObject(55)}));
    FakeUri uri;
    c.arrange(uri);
    ZobString err;
    EXPECT_EQ(hadoop_->createConfiguration(&uri, &err), nullptr);
    EXPECT_FALSE(err.isNull());
    if (c.message != 0) {
      EXPECT_TRUE(isMessage(err, c.message)) << err.str();
    }
    EXPECT_EQ(bridge().callCount("CfgRelease"), 1);
    EXPECT_EQ(bridge().methodsCalled().back(), "CfgRelease");
  }
  // None of them was registered.
  bridge().reset();
  hadoop_.reset();
  EXPECT_EQ(bridge().callCount("CfgRelease"), 0);
}

}  // namespace
