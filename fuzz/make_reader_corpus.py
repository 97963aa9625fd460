#!/usr/bin/env python3
"""Writes the seed corpus for reader_fuzz into fuzz/reader_corpus/: files the
form writes, and near misses the reader must refuse. The fuzzer adds its own
finds elsewhere."""
import os

JOBS = ["Courier", "Sysop", "Supplier", "Cracker", "Coder", "Artist"]
JOB_QUESTIONS = [
    ["How much u courier a week  :", "Board / site name          :", "What can u supply          :",
     "How good are u             :", "What language do u code in :", "What type of art (VGA,ANSi):"],
    ["Can u call 4 free          :", "Board number / IP addr     :", "How much can u supply      :",
     "How fast are u             :", "What do u code (demos,appz):", "How many arts a week       :"],
    ["Can u call LD              :", "Number of nodes/users/gigs :", "How do u supply            :",
     "Your expiriences (years...):", "Your expiriences (years...):", "Your expiriences (years...):"],
]
CONTINUED = " " * 21 + ":"


def application(handle=b"", name=b"", age="<18", sex="Male", bbs=b"", trade=b"", groups=b"", refs=b"",
                job=0, answers=(b"", b"", b""), why=(b"", b"", b"")):
    lines = [b"Handle: " + handle, b"Real Name: " + name, b"Age:" + age.encode(), b"Sex:" + sex.encode(),
             b"Years of BBSing: " + bbs, b"Years of tradeing: " + trade,
             b"Other groups you are member of: " + groups, b"References: " + refs,
             b"Job:" + JOBS[job].encode()]
    lines += [JOB_QUESTIONS[r][job].encode() + b" " + answers[r] for r in range(3)]
    lines += [b"Why do u want to join: " + why[0], CONTINUED.encode() + b" " + why[1],
              CONTINUED.encode() + b" " + why[2]]
    return b"".join(line + b"\r\n" for line in lines) + b"\r\n"


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reader_corpus")
    os.makedirs(out, exist_ok=True)
    example = application(b"Quill", b"Jane Doe", "18-25", "Male", b"5", b"3", b"none yet", b"Kelvor", 4,
                          (b"C and assembler", b"demos and intros", b"4 years"),
                          (b"I want to code with the best", b"and learn from the", b"masters of the scene"))
    high = bytes(range(0x80, 0x80 + 20))
    files = {
        "example": example,
        "defaults": application(),
        "full_and_high": application(high, bytes(range(0xE0, 0xF6)), ">25", "Female", b"99", b"\xff\xff",
                                     b"#" * 36, bytes(range(0xA0, 0xD8)), 5,
                                     (b"x" * 39, b" " * 39, b"\xdb" * 39), (b"a" * 45, b"b" * 45, b"c" * 45)),
        "control_characters": application(b"\x1f\x7f", b" lead and trail ", "18-25", "Female", b"\x7f", b"\x1f",
                                          b'"quoted", with commas', b"back\\slash", 1,
                                          (b"no", b"+49 ...", b"\x1f"), (b"=1+1", b"", b"\x7f")),
        "lf_only": example.replace(b"\r\n", b"\n"),
        "choice_not_offered": example.replace(b"Age:18-25", b"Age:19"),
        "another_jobs_question": example.replace(b"What language do u code in :", b"What can u supply          :"),
        "answer_too_long": example.replace(b"Handle: Quill", b"Handle: " + b"Q" * 21),
        "tab_in_answer": example.replace(b"Jane Doe", b"Jane\tDoe"),
        "bytes_after_the_end": example + b"\x1a",
        "no_empty_last_line": example[:-2],
        "cut_short": example[: example.index(b"Job:")],
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
