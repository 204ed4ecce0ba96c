// Renaming Korvane's two virtual ports from the settings form, against a real kernel
// sequencer: another program sees the ports under their new names at once, at the
// same addresses, and the model keeps their IDs. Skips where /dev/snd/seq is missing;
// run-alsa-vm.sh runs it in the VM.
// The ALSA headers come before Qt's: Qt's "emit" keyword would rewrite their code.
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "tests/integration/AlsaSeqPeer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>

#include "menubar/SettingsForm.h"
#include "model/AppModel.h"
#include "model/Preferences.h"

namespace korvane::alsatest {
namespace {

// Every port of the sequencer client named `clientName`, by port number, as another
// program lists them.
std::map<int, std::string> portsOf(Peer& peer, const std::string& clientName) {
  std::map<int, std::string> ports;
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(peer.seq(), client) >= 0) {
    if (clientName != snd_seq_client_info_get_name(client)) continue;
    snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(peer.seq(), port) >= 0)
      ports[snd_seq_port_info_get_port(port)] = snd_seq_port_info_get_name(port);
  }
  return ports;
}

int portNamed(const std::map<int, std::string>& ports, const std::string& name) {
  for (const auto& [number, portName] : ports)
    if (portName == name) return number;
  return -1;
}

TEST(AlsaRename, RenamedPortsAreSeenByOtherProgramsUnderTheirNewNames) {
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)";
  QTemporaryDir folder;
  midi::alsa::AlsaMIDIServices services;
  Preferences preferences(folder.filePath("prefs.ini"));
  AppModel model(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
  ASSERT_FALSE(model.engineError()) << *model.engineError();
  const std::int32_t sourceID = model.virtualSourceID();
  const std::int32_t destinationID = model.virtualDestinationID();

  Peer peer("Observer", SND_SEQ_PORT_CAP_READ);
  ASSERT_GE(peer.client, 0);
  const auto before = portsOf(peer, "Korvane");
  const int inPort = portNamed(before, "Korvane In");
  const int outPort = portNamed(before, "Korvane Out");
  ASSERT_GE(inPort, 0);
  ASSERT_GE(outPort, 0);

  menubar::SettingsForm form(model);
  form.show();
  form.inputNameField()->setText(" Stage In ");
  form.outputNameField()->setText("Stage Out");
  ASSERT_TRUE(form.renameButton()->isEnabled());
  form.renameButton()->click();

  const auto after = portsOf(peer, "Korvane");
  EXPECT_EQ(portNamed(after, "Stage In"), inPort);
  EXPECT_EQ(portNamed(after, "Stage Out"), outPort);
  EXPECT_EQ(portNamed(after, "Korvane In"), -1);
  EXPECT_EQ(model.virtualSourceID(), sourceID);
  EXPECT_EQ(model.virtualDestinationID(), destinationID);

  // The model lists its own input under the new name after the next tick.
  model.tick();
  bool listed = false;
  for (const EndpointInfo& input : model.inputs()) listed |= input.name == "Stage In" && input.uniqueID == destinationID;
  EXPECT_TRUE(listed);
}

// The sequencer keeps 63 bytes of a name. An 80-byte name of two-byte letters, from the
// settings file and typed into the form: other programs see whole letters only, and
// exactly the name Korvane lists.
TEST(AlsaRename, ALongNameIsListedExactlyAsOtherProgramsSeeIt) {
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)";
  const QString letters(40, QChar(0xE9));
  const std::string kept = QString(31, QChar(0xE9)).toStdString();
  QTemporaryDir folder;
  midi::alsa::AlsaMIDIServices services;
  Preferences preferences(folder.filePath("prefs.ini"));
  preferences.setValue(Preferences::virtualDestinationNameKey, letters);
  AppModel model(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
  ASSERT_FALSE(model.engineError()) << *model.engineError();
  Peer peer("Observer", SND_SEQ_PORT_CAP_READ);
  ASSERT_GE(peer.client, 0);

  const auto listed = [](const EndpointList& endpoints, std::int32_t uniqueID) {
    for (const EndpointInfo& endpoint : endpoints)
      if (endpoint.uniqueID == uniqueID) return endpoint.name;
    return std::string("(not listed)");
  };
  const auto seenByOthers = [&] {
    std::vector<std::string> names;
    for (const auto& [number, name] : portsOf(peer, "Korvane")) names.push_back(name);
    return names;
  };
  const auto expectSeenAsListed = [&](const std::string& name, const char* what) {
    EXPECT_EQ(name, kept) << what;
    const auto seen = seenByOthers();
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << what;
    for (const std::string& other : seen) EXPECT_TRUE(QByteArrayView(other).isValidUtf8()) << what << ": " << other;
  };
  expectSeenAsListed(listed(model.inputs(), model.virtualDestinationID()), "from the settings file");

  menubar::SettingsForm form(model);
  form.show();
  form.outputNameField()->clear();
  for (int letter = 0; letter < 40; ++letter) form.outputNameField()->insert(QString(QChar(0xE9)));
  form.renameButton()->click();
  model.tick();
  expectSeenAsListed(listed(model.outputs(), model.virtualSourceID()), "typed into the form");
}

}  // namespace
}  // namespace korvane::alsatest

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
