set client_min_messages = warning;
-- A voice note that was deleted from a card stays deleted: the recording it held may not be added
-- to that card again (a card made from a saved idea would otherwise get the idea's recording back
-- each time it opens). New recordings always have new addresses. Safe to run again.

create table if not exists public.planner_card_voice_note_removals (
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  url text not null,
  removed_at timestamptz not null default now(),
  primary key (card_id, url)
);
alter table public.planner_card_voice_note_removals enable row level security;
drop policy if exists planner_card_voice_note_removals_select on public.planner_card_voice_note_removals;
create policy planner_card_voice_note_removals_select on public.planner_card_voice_note_removals
  for select to authenticated using (public.can_read_card(card_id));

create or replace function public.planner_card_voice_notes_remember_removal() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  -- A card that goes takes its notes with it; there is nothing to remember then.
  if exists (select 1 from public.planner_cards c where c.id = old.card_id) then
    insert into public.planner_card_voice_note_removals (card_id, url) values (old.card_id, old.url)
      on conflict do nothing;
  end if;
  return old;
end $$;
drop trigger if exists planner_card_voice_notes_remember_removal on public.planner_card_voice_notes;
create trigger planner_card_voice_notes_remember_removal after delete on public.planner_card_voice_notes
  for each row execute function public.planner_card_voice_notes_remember_removal();

create or replace function public.planner_card_voice_notes_refuse_removed() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if exists (select 1 from public.planner_card_voice_note_removals r where r.card_id = new.card_id and r.url = new.url) then
    raise exception 'this recording was deleted from the card' using errcode = '23514',
      hint = 'planner_voice_note_removed';
  end if;
  return new;
end $$;
drop trigger if exists planner_card_voice_notes_refuse_removed on public.planner_card_voice_notes;
create trigger planner_card_voice_notes_refuse_removed before insert on public.planner_card_voice_notes
  for each row execute function public.planner_card_voice_notes_refuse_removed();
