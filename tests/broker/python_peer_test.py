"""Python's standard xmlrpc.client, an independent peer, against a real Sectorgate on a card
image: dateTime, multicall with a fault inside, base64 round trips, int and decimal-string
sector numbers, and HTTP 401 without the key, with a wrong key and for a bare GET.

Usage: python_peer_test.py SECTORGATE CUEBENCH-CARD
"""
import hashlib
import http.client
import os
import secrets
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

SECTORGATE, CARD_TOOL = sys.argv[1], sys.argv[2]
PARTITION_START = 131072
SECTOR = 512


class PythonPeer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.image = os.path.join(cls.folder.name, "card.img")
        subprocess.run([CARD_TOOL, "create", cls.image, "--size", str(256 << 20),
                        "--presets", "2"], check=True, stdout=subprocess.DEVNULL)
        cls.key = secrets.token_hex(32)
        cls.key_file = os.path.join(cls.folder.name, "broker.key")
        fd = os.open(cls.key_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, (cls.key + "\n").encode())
        os.close(fd)
        env = dict(os.environ, CUEBENCH_CARD_IMAGES=cls.image)
        cls.broker = subprocess.Popen([SECTORGATE, cls.key_file], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        cls.proxy = cls.connect("cuebench", cls.key)
        for _ in range(100):
            try:
                cls.proxy.currentTime.getCurrentTime()
                break
            except (ConnectionError, OSError):
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.proxy.closeDisk()
        finally:
            _, errors = cls.broker.communicate(timeout=5)
            cls.log = errors.decode()
            cls.folder.cleanup()
        assert cls.key not in cls.log, "the request log never shows the key"

    @staticmethod
    def connect(user, password):
        return xmlrpc.client.ServerProxy(
            "http://%s:%s@127.0.0.1:18419/RPC2" % (user, password))

    def image_bytes(self, sector, count):
        with open(self.image, "rb") as f:
            f.seek(sector * SECTOR)
            return f.read(count * SECTOR)

    def image_hash(self):
        with open(self.image, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_current_time_is_a_datetime(self):
        now = self.proxy.currentTime.getCurrentTime()
        self.assertIsInstance(now, xmlrpc.client.DateTime)
        self.assertRegex(now.value, r"^\d{8}T\d\d:\d\d:\d\d$")

    def test_multicall_of_mixed_calls_with_one_fault(self):
        calls = xmlrpc.client.MultiCall(self.proxy)
        calls.getSize()
        calls.noSuchMethod()
        calls.readData(PARTITION_START, 1)
        calls.currentTime.getCurrentTime()
        results = calls().results
        self.assertEqual(results[0], [str(256 << 20)])
        self.assertEqual(results[1]["faultCode"], 1)
        self.assertIn("noSuchMethod", results[1]["faultString"])
        self.assertEqual(results[2][0].data, self.image_bytes(PARTITION_START, 1))
        self.assertIsInstance(results[3][0], xmlrpc.client.DateTime)

    def test_base64_round_trips_with_int_and_decimal_sectors(self):
        self.assertTrue(self.proxy.setSafeToWrite(True))
        data = bytes(range(256)) * 4
        for first in (PARTITION_START + 3000, str(PARTITION_START + 3002)):
            self.assertTrue(self.proxy.writeData(first, xmlrpc.client.Binary(data)))
            self.assertTrue(self.proxy.flush())
            self.assertEqual(self.proxy.readData(first, 2).data, data)
            self.assertEqual(self.proxy.readData(str(first), "2").data, data)
            self.assertEqual(self.image_bytes(int(first), 2), data)

    def test_without_the_key_nothing_is_read_or_written(self):
        before = self.image_hash()
        for proxy in (xmlrpc.client.ServerProxy("http://127.0.0.1:18419/RPC2"),
                      self.connect("cuebench", secrets.token_hex(32)),
                      self.connect("someone", self.key)):
            for call in (lambda: proxy.readData(PARTITION_START, 1),
                         lambda: proxy.writeData(str(PARTITION_START),
                                                 xmlrpc.client.Binary(b"\0" * SECTOR)),
                         lambda: proxy.kill()):
                with self.assertRaises(xmlrpc.client.ProtocolError) as refused:
                    call()
                self.assertEqual(refused.exception.errcode, 401)
        connection = http.client.HTTPConnection("127.0.0.1", 18419)
        connection.request("GET", "/RPC2")
        self.assertEqual(connection.getresponse().status, 401)
        connection.close()
        self.assertEqual(self.image_hash(), before)
        self.assertEqual(self.proxy.getSize(), str(256 << 20), "still serving")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
