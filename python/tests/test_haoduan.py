"""The Python module haoduan: its answers, data files of its own, its
failures, and agreement with `haoduan lookup --long` on random numbers."""
import os
import random
import subprocess

import pytest

import haoduan


@pytest.fixture(scope="module", autouse=True)
def empty_data_folder(tmp_path_factory):
    # The data in use is the built-in data, whatever this user imported.
    # Set before the module's first lookup reads it.
    folder = tmp_path_factory.mktemp("data-home")
    os.environ["XDG_DATA_HOME"] = str(folder)
    yield folder


HANGZHOU = ("浙江省", "杭州", "中国移动", "0571", "310000", "", "found")


def fields(record):
    return (record.province, record.city, record.carrier, record.area_code,
            record.postcode, record.data_place, record.status)


@pytest.mark.parametrize("number, expected", [
    ("13905710000", HANGZHOU),
    ("139 0571 0000", HANGZHOU),
    ("+86-139-0571-0000", HANGZHOU),
    ("１３９０５７１００００", HANGZHOU),
    ("13452201234", ("重庆", "重庆", "中国移动", "023", "409000", "黔江", "found")),
    ("14300001234", ("未知", "未知", "未知", "未知", "未知", "", "not_in_data")),
    ("12345", None),
    ("hello", None),
    ("", None),
    ("13905710000\0", None),  # a NUL is a character, not the end
])
def test_lookup(number, expected):
    record = haoduan.lookup(number)
    assert (None if record is None else fields(record)) == expected


def test_records_compare_and_show_their_fields():
    a, b = haoduan.lookup_many(["13905710000", "+86 139 0571 9999"])
    assert a == b and hash(a) == hash(b)
    assert a != haoduan.lookup("13001001234")
    assert repr(a) == ("Record(province='浙江省', city='杭州', carrier='中国移动', "
                       "area_code='0571', postcode='310000', data_place='', status='found')")
    with pytest.raises(AttributeError):
        a.city = "宁波"


def test_lookup_many_takes_any_iterable_in_order():
    numbers = ["13905710000", "hello", "14300001234", "1390571"]
    expected = [haoduan.lookup(n) for n in numbers]
    assert haoduan.lookup_many(numbers) == expected
    assert haoduan.lookup_many(tuple(numbers)) == expected
    assert haoduan.lookup_many(n for n in numbers) == expected
    assert haoduan.lookup_many([]) == []


@pytest.mark.parametrize("bad", [[13905710000], ["13905710000", None], [b"13905710000"]])
def test_only_strings_are_numbers(bad):
    with pytest.raises(TypeError):
        haoduan.lookup_many(bad)
    with pytest.raises(TypeError):
        haoduan.lookup(bad[-1])


def data_without_1380013(folder):
    # The built-in data without one segment, as the module's own TSV export
    # would be too slow to make here: the command line writes it.
    program = os.environ["HAODUAN_PROGRAM"]
    exported = subprocess.run([program, "data", "export", "-"], check=True,
                              capture_output=True, text=True).stdout
    kept = [line for line in exported.splitlines() if not line.startswith("1380013\t")]
    path = folder / "without.tsv"
    path.write_text("\n".join(kept) + "\n", encoding="utf-8")
    return path


def test_data_file_of_its_own(tmp_path):
    with haoduan.Data(str(data_without_1380013(tmp_path))) as data:
        record = data.lookup("13800138000")
        assert fields(record) == ("未知", "未知", "中国移动", "未知", "未知", "", "carrier_only")
        assert data.segment_count == haoduan.Data().segment_count - 1
    # The data in use did not change.
    assert haoduan.lookup("13800138000").status == "found"
    with pytest.raises(ValueError):
        data.lookup("13800138000")


def test_data_that_cannot_be_used(tmp_path):
    damaged = tmp_path / "damaged.dat"
    damaged.write_bytes(b"2502\x08\0\0\0broken")
    for path in (tmp_path / "missing.dat", damaged):
        with pytest.raises(haoduan.DataError, match="无法使用号段数据"):
            haoduan.Data(str(path))


def test_version_and_documents():
    data = haoduan.Data()
    assert data.version == "2025-02"
    assert data.segment_count == 517258
    assert haoduan.__version__.count(".") == 2
    for documented in (haoduan, haoduan.lookup, haoduan.lookup_many, haoduan.Data,
                       haoduan.Record):
        assert "号码" in documented.__doc__ or "号段" in documented.__doc__
        assert "number" in documented.__doc__ or "segment" in documented.__doc__


def random_numbers(count, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        number = "1" + str(rng.randint(3, 9)) + "".join(rng.choices("0123456789", k=9))
        form = rng.randrange(20)
        if form == 0:
            number = "+86 %s-%s-%s" % (number[:3], number[3:7], number[7:])
        elif form == 1:
            number = number[:rng.randint(7, 10)]
        elif form == 2:
            number = number[:rng.randint(1, 6)]
        elif form == 3:
            number = number[:5] + chr(rng.randint(0x21, 0x7a)) + number[6:]
        elif form == 4:
            number = "１３９" + number[3:]
        out.append(number)
    return out


def test_agrees_with_the_command_line():
    numbers = random_numbers(100000, 20250201)
    answered = subprocess.run([os.environ["HAODUAN_PROGRAM"], "lookup", "--long", "-"],
                              input="\n".join(numbers) + "\n", capture_output=True,
                              text=True, encoding="utf-8").stdout.split("\n")[:-1]
    assert len(answered) == len(numbers)
    records = haoduan.lookup_many(numbers)
    mismatches = []
    for number, record, line in zip(numbers, records, answered):
        if record is None:
            agrees = "\t错误：" in line
        else:
            agrees = line == "\t".join((number,) + fields(record)[:6])
        if not agrees:
            mismatches.append((number, record, line))
    assert mismatches[:5] == []
