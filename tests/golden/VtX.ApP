Handle: Quill
Real Name: Jane Doe
Age:18-25
Sex:Male
Years of BBSing: 5
Years of tradeing: 3
Other groups you are member of: none yet
References: Kelvor
Job:Coder
What language do u code in : C and assembler
What do u code (demos,appz): demos and intros
Your expiriences (years...): 4 years
Why do u want to join: I want to code with the best
                     : and learn from the
                     : masters of the scene

